/* Valencia queues and customer EDI files. */
CREATE TABLE VALENCIAPORTENVIADO (
  ID                               INTEGER NOT NULL,
  TIPO                             VARCHAR(250),
  ENVIO                            TIMESTAMP,
  XML                              BLOB SUB_TYPE TEXT,
  ESTADO                           INTEGER,
  HEADERSENDER                     VARCHAR(12),
  HEADERRECIPIENT                  VARCHAR(12),
  HEADERNUMBER                     VARCHAR(14),
  HEADERDATEANDTIME                TIMESTAMP,
  PCSDOCUMENTNUMBER                VARCHAR(35),
  CONTAINER1PLATENUMBER            VARCHAR(11),
  VIAJEEMPRESA                     INTEGER,
  VIAJEANO                         INTEGER,
  VIAJECODIGO                      INTEGER,
  CONSTRAINT PK_VALENCIAPORTENVIADO PRIMARY KEY (ID)
);

CREATE TABLE VALENCIAPORTRECIBIDO (
  ID                               INTEGER NOT NULL,
  RECEPCION                        TIMESTAMP,
  XML                              BLOB SUB_TYPE TEXT,
  ESTADO                           INTEGER,
  TIPO                             VARCHAR(250),
  HEADERSENDER                     VARCHAR(12),
  HEADERRECIPIENT                  VARCHAR(12),
  HEADERNUMBER                     VARCHAR(14),
  HEADERDATEANDTIME                TIMESTAMP,
  HEADERTYPE                       VARCHAR(35),
  HEADERFUNCTION                   VARCHAR(35),
  PCSDOCUMENTNUMBER                VARCHAR(35),
  BOOKINGNUMBER                    VARCHAR(35),
  CLOSINGTIME                      TIMESTAMP,
  CONTAINERPROVIDERPCSCODE         VARCHAR(4),
  CONTAINERPROVIDERNAME            VARCHAR(175),
  CONTAINERPROVIDERREFERENCE       VARCHAR(35),
  CONTAINER1ITEMNUMBER             INTEGER,
  CONTAINER1PLATENUMBER            VARCHAR(11),
  CONTAINER1ISOTYPE                VARCHAR(4),
  LOGISTICSOPERATORPCSCODE         VARCHAR(4),
  LOGISTICSOPERATORNAME            VARCHAR(175),
  FORWARDERFILENUMBER              VARCHAR(35),
  RELEASEPCSDOCUMENTNUMBER         VARCHAR(35),
  ACCEPTANCEPCSDOCUMENTNUMBER      VARCHAR(35),
  BLNUMBER                         VARCHAR(35),
  OELOCATORCODE                    VARCHAR(6),
  OALOCATORCODE                    VARCHAR(6),
  LOADINGUNLOADINGCITY             VARCHAR(250),
  LOADINGUNLOADINGDATEANDTIME      TIMESTAMP,
  VIAJEEMPRESA                     INTEGER,
  VIAJEANO                         INTEGER,
  VIAJECODIGO                      INTEGER,
  CONSTRAINT PK_VALENCIAPORTRECIBIDO PRIMARY KEY (ID)
);

CREATE TABLE EDIENVIOS (
  EMPRESA                          INTEGER NOT NULL,
  ANO                              INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  VIAJEANO                         INTEGER,
  VIAJECODIGO                      INTEGER,
  ESTADO                           INTEGER,
  FECHAENVIO                       DATE,
  HORAENVIO                        TIME,
  NOMBREFICHERO                    VARCHAR(250),
  TIPOENVIO                        VARCHAR(250),
  CONSTRAINT PK_EDIENVIOS PRIMARY KEY (EMPRESA, ANO, CODIGO)
);

CREATE TABLE EDIENVIOCONTADOR (
  EMPRESA                          INTEGER NOT NULL,
  CONTADOR                         INTEGER NOT NULL,
  CONSTRAINT PK_EDIENVIOCONTADOR PRIMARY KEY (EMPRESA, CONTADOR)
);

CREATE TABLE EDIDESCARGAS (
  EMPRESA                          INTEGER NOT NULL,
  ANO                              INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  FECHADESCARGA                    DATE,
  ESTADO                           INTEGER,
  NOMBREDELFICHEROORIGINAL         VARCHAR(250),
  VIAJEANO                         INTEGER,
  VIAJECODIGO                      INTEGER,
  TIPO                             VARCHAR(100),
  CONSTRAINT PK_EDIDESCARGAS PRIMARY KEY (EMPRESA, ANO, CODIGO)
);

CREATE TABLE VIAJESEDIDESCARGAS (
  EMPRESA                          INTEGER NOT NULL,
  ANOVIAJE                         INTEGER NOT NULL,
  CODVIAJE                         INTEGER NOT NULL,
  ANOEDI                           INTEGER NOT NULL,
  CODEDI                           INTEGER NOT NULL,
  CONSTRAINT PK_VIAJESEDIDESCARGAS PRIMARY KEY (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI)
);
