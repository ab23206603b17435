/* Postings to the accounting database under way. A row is committed before the accounting
   library is called and deleted in the transaction that writes the entry's code back into the
   document, so a row left behind names a document whose entry may exist without its code: the
   next posting run finds that entry by the document and writes its code back instead of
   posting again. */
CREATE TABLE ASIENTOSENCURSO (
  EMPRESA INTEGER NOT NULL,
  DOCUMENTO VARCHAR(3) NOT NULL,        /* FAC issued invoice, REC received invoice */
  ANO INTEGER NOT NULL,
  SERIE VARCHAR(4) NOT NULL,
  NUMERO INTEGER NOT NULL,
  TIPOASIENTO VARCHAR(2) NOT NULL,      /* entry kind of the accounting library: FC, FP, FA */
  EMPRESACONTABLE VARCHAR(255) NOT NULL,
  EJERCICIO INTEGER NOT NULL,           /* fiscal year of the entry */
  ASIENTOPREVIO INTEGER,                /* entry being rewritten; null for a new one */
  FECHAASIENTO SMALLINT,                /* date choices the fact was built with */
  FECHAFISCAL SMALLINT,
  INICIO TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_ASIENTOSENCURSO PRIMARY KEY (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO)
);
