#pragma once
// A SEPA credit-transfer initiation file (pain.001): group header and
// payment-information blocks, validated and written line by line.
#include "treasury/sepa/CreditTransferPaymentInformation.h"
#include "treasury/sepa/SepaInitiation.h"

class TCreditTransferInitiation : public SepaInitiation<TCreditTransferPaymentInformation> {
public:
    // Schema defaults to pain.001.001.03; the initiating party's id is optional.
    TCreditTransferInitiation();
};
