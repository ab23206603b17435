#pragma once
// A SEPA direct-debit initiation file (pain.008): group header and
// payment-information blocks, validated and written line by line.
#include "treasury/sepa/DirectDebitPaymentInformation.h"
#include "treasury/sepa/SepaInitiation.h"

class TDirectDebitInitiation : public SepaInitiation<TDirectDebitPaymentInformation> {
public:
    // Schema defaults to pain.008.001.02.
    TDirectDebitInitiation();

protected:
    // One local instrument per file.
    void validateAcrossBlocks(QStringList& appendTo) const override;
};
