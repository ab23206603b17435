# SEPA payment files: direct debit (pain.008) and credit transfer (pain.001).
set(_sepa ${CMAKE_CURRENT_LIST_DIR}/sepa)
list(APPEND FOLDER_SOURCES
  ${_sepa}/SEPACommon.cpp
  ${_sepa}/SepaLineWriter.cpp
  ${_sepa}/SepaInitiationBase.cpp
  ${_sepa}/SepaPaymentBlockBase.cpp
  ${_sepa}/SepaTransactionBase.cpp
  ${_sepa}/FinancialInstitution.cpp
  ${_sepa}/AccountIdentification.cpp
  ${_sepa}/AmendmentInformationDetailsCommon.cpp
  ${_sepa}/AmendmentInformationDetails26.cpp
  ${_sepa}/AmendmentInformationDetails30.cpp
  ${_sepa}/MandateRelatedInformation.cpp
  ${_sepa}/DirectDebitTransactionInformation.cpp
  ${_sepa}/DirectDebitPaymentInformation.cpp
  ${_sepa}/DirectDebitInitiation.cpp
  ${_sepa}/CreditTransferTransactionInformation.cpp
  ${_sepa}/CreditTransferPaymentInformation.cpp
  ${_sepa}/CreditTransferInitiation.cpp)

