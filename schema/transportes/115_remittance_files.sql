/* SEPA files of remittances: the identifiers of the last file written (kept when the file is
   written again) and the direct-debit mandate of a customer's bank account (reference,
   signature date, sequence type "FRST", "RCUR", "OOFF" or "FNAL"; empty = the defaults). */

ALTER TABLE REMESA ADD SEPAMSGID VARCHAR(35);
ALTER TABLE REMESA ADD SEPAPMTINFID VARCHAR(35);

ALTER TABLE BANCOS ADD MANDATOREFERENCIA VARCHAR(35);
ALTER TABLE BANCOS ADD MANDATOFECHAFIRMA DATE;
ALTER TABLE BANCOS ADD MANDATOSECUENCIA VARCHAR(4);
