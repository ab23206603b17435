/* Document store and recent values. */
CREATE TABLE DOCUMENTOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ORIGENTABLA                      VARCHAR(31),
  ORIGENID1                        VARCHAR(31),
  ORIGENID2                        VARCHAR(31),
  ORIGENID3                        VARCHAR(31),
  ORIGENID4                        VARCHAR(31),
  ORDEN                            INTEGER,
  EXTENSION                        VARCHAR(10),
  NOMBREORIGINAL                   VARCHAR(255),
  IDSTIPODOCUMENTO                 VARCHAR(250),
  DESCRIPCION                      BLOB SUB_TYPE TEXT,
  ADJUNTARAFACTURA                 SMALLINT,
  ADJUNTARATRANSPORTISTA           SMALLINT,
  ADJUNTARACLIENTE                 SMALLINT,
  ADJUNTARACONDUCTOR               SMALLINT,
  CODIGOOLD                        VARCHAR(255),
  LINEAOLD                         INTEGER,
  CONSTRAINT PK_DOCUMENTOS PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE DOCUMENTOTIPODOCUMENTO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGODOCUMENTO                  INTEGER NOT NULL,
  CODIGOTIPODOCUMENTO              INTEGER NOT NULL,
  CONSTRAINT PK_DOCUMENTOTIPODOCUMENTO PRIMARY KEY (EMPRESA, CODIGODOCUMENTO, CODIGOTIPODOCUMENTO)
);

/* Recent values per list and user; a repeated value is refused by the unique key. */
CREATE TABLE MRU (
  ID                               INTEGER NOT NULL,
  LISTAMRU                         VARCHAR(50) NOT NULL,
  VALOR                            VARCHAR(250) NOT NULL,
  INSERCION                        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  USUARIO                          INTEGER,
  CONSTRAINT PK_MRU PRIMARY KEY (ID)
);
/* A value appears once per list and user; without managed users (no user) once per list. */
CREATE UNIQUE INDEX UQ_MRU_VALOR ON MRU COMPUTED BY (LISTAMRU || '|' || COALESCE(USUARIO, -1) || '|' || VALOR);
