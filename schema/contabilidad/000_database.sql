/* Accounting database CONTABILIDAD.FDB: session defaults. Tables follow in the numbered files. */
SET SQL DIALECT 3;
