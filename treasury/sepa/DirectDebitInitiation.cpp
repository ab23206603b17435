/*
 * Configures the shared SepaInitiation base for direct debits and adds one check that spans all
 * blocks of a file.
 */
#include "treasury/sepa/DirectDebitInitiation.h"

#include "treasury/sepa/SEPACommon.h"

TDirectDebitInitiation::TDirectDebitInitiation()
    : SepaInitiation(SepaDocumentKind{QStringLiteral("CstmrDrctDbtInitn"), sepa::kPain008_001_02,
                                      {sepa::kPain008_001_02, sepa::kPain008_002_02, sepa::kPain008_003_02},
                                      true, 640})
{
}

void TDirectDebitInitiation::validateAcrossBlocks(QStringList& appendTo) const
{
    // Every block is compared with the first, and the first mismatch ends the search: CORE, B2B,
    // B2B gives one warning, not two. With no blocks the body does not run, so entry 0 is not
    // read.
    for (const auto& b : blocks_) {
        if (b->PmtTpInfLclInstrmCd() != PmtInfEntry(0)->PmtTpInfLclInstrmCd()) {
            appendTo.append(QStringLiteral("Cada fichero debe contener intrucciones de pago con un único "
                                           "PmtTpInfLclInstrmCd."));
            return;
        }
    }
}
