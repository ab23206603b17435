/*
 * Sets up the shared SepaInitiation base for credit transfers, with CstmrCdtTrfInitn as document
 * kind and three pain.001 schemas.
 */
#include "treasury/sepa/CreditTransferInitiation.h"

#include "treasury/sepa/SEPACommon.h"

TCreditTransferInitiation::TCreditTransferInitiation()
    : SepaInitiation(SepaDocumentKind{QStringLiteral("CstmrCdtTrfInitn"), sepa::kPain001_001_03,
                                      {sepa::kPain001_001_03, sepa::kPain001_002_03, sepa::kPain001_003_03},
                                      false, 420})
{
}
