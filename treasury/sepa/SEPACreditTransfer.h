#pragma once
// Everything a caller needs to build a credit-transfer (pain.001) file.
#include "treasury/sepa/CreditTransferInitiation.h"
#include "treasury/sepa/CreditTransferPaymentInformation.h"
#include "treasury/sepa/CreditTransferTransactionInformation.h"
#include "treasury/sepa/SEPACommon.h"
