/* File steps of the document store that follow a committed row: written in the row's own
   transaction, done and deleted right after its commit, and finished at the next start when the
   program stopped in between. ACCION "M": move DE (a file written beside its place, or the
   file of a record whose key changed) to A; "B": delete DE (the file of a deleted or replaced
   document). */
CREATE GENERATOR GEN_DOCUMENTOSPASOS;

CREATE TABLE DOCUMENTOSPASOS (
  ID BIGINT NOT NULL,
  ACCION CHAR(1) NOT NULL,
  DE VARCHAR(1000) NOT NULL,
  A VARCHAR(1000),
  FECHA TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_DOCUMENTOSPASOS PRIMARY KEY (ID)
);
