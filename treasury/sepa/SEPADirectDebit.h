#pragma once
// Everything a caller needs to build a direct-debit (pain.008) file.
#include "treasury/sepa/DirectDebitInitiation.h"
#include "treasury/sepa/DirectDebitPaymentInformation.h"
#include "treasury/sepa/DirectDebitTransactionInformation.h"
#include "treasury/sepa/MandateRelatedInformation.h"
#include "treasury/sepa/SEPACommon.h"
