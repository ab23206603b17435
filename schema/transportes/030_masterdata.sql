/* Customers, carriers, drivers, vehicles, places, catalogues and tariffs. */
CREATE TABLE CLIENTES (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(35),
  NOMBRE                           VARCHAR(250),
  RAZONSOCIAL                      VARCHAR(250),
  REFERENCIA                       VARCHAR(50),
  PCSCODE                          VARCHAR(4),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(1),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  PAISCODIGO                       VARCHAR(2),
  TELEFONO                         VARCHAR(35),
  TELEFONO2                        VARCHAR(35),
  FAX                              VARCHAR(35),
  MOVIL                            VARCHAR(35),
  EMAIL                            VARCHAR(250),
  CLIENTEGRUPO                     INTEGER,
  CODFORMAPAGO                     INTEGER,
  CUENTABANCO                      INTEGER,
  BANCOPREFERIDO                   INTEGER,
  DIAPAGO1                         INTEGER,
  DIAPAGO2                         INTEGER,
  DIAPAGO3                         INTEGER,
  VTOSENVIODOC                     SMALLINT,
  DESCUENTO                        DOUBLE PRECISION,
  TIPOIVA                          DOUBLE PRECISION,
  TIPORE                           DOUBLE PRECISION,
  DESCUENTORAPPEL                  NUMERIC(18,4),
  TIPOINCREMENTO                   NUMERIC(18,4),
  TIPOIMPUESTO                     INTEGER,
  CLASEIVA                         VARCHAR(3),
  SERIEFACTURA                     VARCHAR(2),
  SUBCUENTA                        VARCHAR(15),
  TIPOTARIFA                       VARCHAR(50),
  FACTORPESOVOLUMEN                NUMERIC(18,4),
  SEGUROPORCENTAJE                 NUMERIC(18,4),
  SEGUROMINIMO                     NUMERIC(18,4),
  CONTACTOPRINCIPAL                INTEGER,
  CONTACTOFACTURACION              INTEGER,
  CONTACTOPAGOS                    INTEGER,
  DIRECCIONENVIOFACTURA            INTEGER,
  RIESGOCONCEDIDO                  NUMERIC(18,4),
  RIESGOASEGURADO                  NUMERIC(18,4),
  FECHACADUCIDADRIESGO             DATE,
  FECHACONTRATO                    DATE,
  TIPOVENTA                        INTEGER,
  FACTURACIONASEGURABLE            SMALLINT,
  VIGILARRIESGO                    SMALLINT,
  NUMEROCERTIFICADO                VARCHAR(50),
  FECHAENVIOCERTIFICADO            DATE,
  FECHACADUCIDADCERTIFICADO        DATE,
  NUMEROCERTIFICADOSS              VARCHAR(50),
  FECHAENVIOCERTIFICADOSS          DATE,
  FECHACADUCIDADCERTIFICADOSS      DATE,
  AVISOTRANSTEXTO                  BLOB SUB_TYPE TEXT,
  AVISOTRANSNIVEL                  SMALLINT,
  AVISOTRANSBLOQUEAR               SMALLINT,
  AVISOFACTEXTO                    BLOB SUB_TYPE TEXT,
  AVISOFACNIVEL                    SMALLINT,
  AVISOFACBLOQUEAR                 SMALLINT,
  AVISORIESGO                      SMALLINT,
  AVISORIESGOBLOQUEAR              SMALLINT,
  AVISOCERTIFICADO                 SMALLINT,
  AVISOCERTIFICADOBLOQUEAR         SMALLINT,
  USUARIO                          INTEGER,
  USUARIOCOMPARTIDO                INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  OBSERVACIONESADMIN               BLOB SUB_TYPE TEXT,
  FECHAINS                         TIMESTAMP,
  FECHAMODIFICA                    TIMESTAMP,
  CONSTRAINT PK_CLIENTES PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE VEHICULOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CODTRANSPORTISTA                 INTEGER,
  MATRICULA                        VARCHAR(15),
  TIPO                             VARCHAR(50),
  MARCA                            VARCHAR(250),
  MODELO                           VARCHAR(250),
  LLAVESURTIDOR                    VARCHAR(50),
  TARJETATRANSPORTE                VARCHAR(250),
  VENCIMIENTOTARJETATRANSPORTE     TIMESTAMP,
  POLIZASEGURO                     VARCHAR(250),
  VENCIMIENTOPOLIZASEGURO          TIMESTAMP,
  SEGURO2POLIZA                    VARCHAR(250),
  SEGURO2VENCIMIENTO               DATE,
  FECHAITV                         TIMESTAMP,
  FECHAATP                         DATE,
  FECHATERMOGRAFO                  DATE,
  FECHACOMPRA                      DATE,
  FECHAVENTA                       TIMESTAMP,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  BASTIDOR                         VARCHAR(250),
  CONTRATOLEASING                  VARCHAR(250),
  MOVIL                            VARCHAR(20),
  TIPOREMOLQUE                     VARCHAR(250),
  PESOTARA                         NUMERIC(18,2),
  MMA                              NUMERIC(18,2),
  KILOMETROS                       INTEGER,
  ALQUILADO                        INTEGER,
  USO                              INTEGER,
  EMISIONESTIPO                    INTEGER,
  TACOGRAFONUMERO                  VARCHAR(50),
  TACOGRAFOCADUCIDAD               DATE,
  TACOGRAFOULTIMADESCARGA          DATE,
  TACOGRAFOPROXIMADESCARGA         DATE,
  CONSTRAINT PK_VEHICULOS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE VEHICULOSTARJETAS (
  EMPRESA                          INTEGER NOT NULL,
  CODVEHICULO                      INTEGER NOT NULL,
  CODTARJETA                       INTEGER NOT NULL,
  DESCRIPCION                      VARCHAR(250),
  NUMTARJETA                       VARCHAR(250),
  FECHAVENCIMIENTO                 TIMESTAMP,
  CONSTRAINT PK_VEHICULOSTARJETAS PRIMARY KEY (EMPRESA, CODVEHICULO, CODTARJETA)
);


CREATE TABLE TAREAS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  TIPO                             INTEGER,
  FECHA                            DATE,
  HORA                             TIME,
  ASUNTO                           VARCHAR(250),
  ASUNTOAMPLIADO                   BLOB SUB_TYPE TEXT,
  AVISAR                           SMALLINT,
  AVISOFECHA                       DATE,
  AVISOHORA                        TIME,
  TERMINADO                        SMALLINT,
  CODIGOVEHICULO                   INTEGER,
  TIPOELEMENTO                     VARCHAR(200),
  CODIGOELEMENTO                   INTEGER,
  CODIGOELEMENTO2                  INTEGER,
  USUARIO                          INTEGER,
  USUARIOCREADOR                   INTEGER,
  PERMISOCOMPARTIR                 VARCHAR(50),
  CONSTRAINT PK_TAREAS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE TAREASTIPOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(250),
  PERMISO                          VARCHAR(50),
  CONSTRAINT PK_TAREASTIPOS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE CONDUCTORES (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(35),
  NOMBRE                           VARCHAR(250),
  APELLIDO1                        VARCHAR(250),
  APELLIDO2                        VARCHAR(250),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(1),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  PAIS                             VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAISCODIGO                       VARCHAR(2),
  TELEFONO                         VARCHAR(35),
  MOVIL                            VARCHAR(35),
  EMAIL                            VARCHAR(250),
  CODTRANSPORTISTA                 INTEGER,
  VEHICULO                         INTEGER,
  REMOLQUE                         INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  FECHADEALTA                      DATE,
  FECHADEBAJA                      DATE,
  NACIMIENTO                       DATE,
  CODENTIDAD                       VARCHAR(4),
  CODOFICINA                       VARCHAR(4),
  CODDC                            VARCHAR(2),
  CODNUMCUENTA                     VARCHAR(10),
  IBAN1                            VARCHAR(4),
  IBAN2                            VARCHAR(4),
  IBAN3                            VARCHAR(4),
  IBAN4                            VARCHAR(4),
  IBAN5                            VARCHAR(4),
  IBAN6                            VARCHAR(4),
  IBAN7                            VARCHAR(4),
  IBAN8                            VARCHAR(4),
  IBAN9                            VARCHAR(4),
  IBAN                             VARCHAR(34),
  BICSWIFT                         VARCHAR(11),
  PORCENTAJEPRECIOVENTA            NUMERIC(18,4),
  GRATIFICACIONKM                  NUMERIC(18,4),
  TIPOCARNET1                      VARCHAR(50),
  FECHACADUCACARNET                DATE,
  TIPOCARNET2                      VARCHAR(50),
  CADUCIDADCARNET2                 DATE,
  TIPOCARNET3                      VARCHAR(50),
  CADUCIDADCARNET3                 DATE,
  TIPOCAP                          VARCHAR(50),
  CADUCIDADCAP                     DATE,
  TACOGRAFONUMERO                  VARCHAR(50),
  TACOGRAFOCADUCIDAD               DATE,
  TACOGRAFOULTIMADESCARGA          DATE,
  TACOGRAFOPROXIMADESCARGA         DATE,
  TIPOCONTRATO                     INTEGER,
  VENCIMIENTOCONTRATO              DATE,
  REVISIONULTIMA                   DATE,
  REVISIONPROXIMA                  DATE,
  CONSTRAINT PK_CONDUCTORES PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE POBLACIONES (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  POBLACION                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  PAIS                             VARCHAR(250),
  CONSTRAINT PK_POBLACIONES PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE TIPOVEHICULO (
  NOMBRE                           VARCHAR(50) NOT NULL,
  REMOLQUE                         SMALLINT,
  OBSERVACIONES                    VARCHAR(250),
  CONSTRAINT PK_TIPOVEHICULO PRIMARY KEY (NOMBRE)
);


CREATE TABLE EMPCARGADESCARGA (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(12),
  NOMBRE                           VARCHAR(250),
  RAZONSOCIAL                      VARCHAR(250),
  EMAIL                            VARCHAR(250),
  CONTACTO                         VARCHAR(250),
  OBSERVACIONES                    VARCHAR(250),
  CONSTRAINT PK_EMPCARGADESCARGA PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE EMPCARGADESCARGADIRECCIONES (
  EMPRESA                          INTEGER NOT NULL,
  CODEMPRESA                       INTEGER NOT NULL,
  CODDIRECCION                     INTEGER NOT NULL,
  DELEGACION                       VARCHAR(250),
  TIPOVIA                          VARCHAR(100),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(10),
  POLIGONO                         VARCHAR(250),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  TELEFONO                         VARCHAR(35),
  FAX                              VARCHAR(35),
  EMAIL                            VARCHAR(250),
  HORARIO                          VARCHAR(250),
  CONSTRAINT PK_EMPCARGADESCARGADIREC PRIMARY KEY (EMPRESA, CODEMPRESA, CODDIRECCION)
);


CREATE TABLE INTERMEDIARIOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(12),
  NOMBRE                           VARCHAR(250),
  RAZONSOCIAL                      VARCHAR(250),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(1),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  TELEFONO                         VARCHAR(35),
  TELEFONO2                        VARCHAR(35),
  FAX                              VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    VARCHAR(250),
  SCAC                             VARCHAR(4),
  CONSTRAINT PK_INTERMEDIARIOS PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE NAVIERAS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(12),
  NOMBRE                           VARCHAR(250),
  RAZONSOCIAL                      VARCHAR(250),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(1),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  TELEFONO                         VARCHAR(35),
  TELEFONO2                        VARCHAR(35),
  FAX                              VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    VARCHAR(250),
  SCAC                             VARCHAR(4),
  CONSTRAINT PK_NAVIERAS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE TRANSPESTADO (
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(50),
  COLORTEXTO                       VARCHAR(50),
  COLORFONDO                       VARCHAR(50),
  CANCELADO                        INTEGER,
  CALIDADTRANSPORTISTA             INTEGER,
  INFORMECLIENTE                   INTEGER,
  INFORMETRANSPORTISTA             INTEGER,
  INFORMEASUNTO                    VARCHAR(255),
  INFORMECUERPO                    BLOB SUB_TYPE TEXT,
  OBSERVACIONES                    VARCHAR(250),
  CONSTRAINT PK_TRANSPESTADO PRIMARY KEY (CODIGO)
);


CREATE TABLE RUTA (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(50),
  CANCELADA                        INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  DIA1                             INTEGER,
  DIA2                             INTEGER,
  DIA3                             INTEGER,
  DIA4                             INTEGER,
  DIA5                             INTEGER,
  DIA6                             INTEGER,
  DIA7                             INTEGER,
  VIAJEANO                         INTEGER,
  VIAJECODIGO                      INTEGER,
  CONSTRAINT PK_RUTA PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE CUENTASBANCOSEMPRESA (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ENTIDAD                          VARCHAR(250),
  TIPOVIA                          VARCHAR(100),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  PAIS                             VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  CODENTIDAD                       VARCHAR(4),
  CODOFICINA                       VARCHAR(4),
  CODDC                            VARCHAR(2),
  CODNUMCUENTA                     VARCHAR(10),
  IBAN                             VARCHAR(34),
  IBAN1                            VARCHAR(4),
  IBAN2                            VARCHAR(4),
  IBAN3                            VARCHAR(4),
  IBAN4                            VARCHAR(4),
  IBAN5                            VARCHAR(4),
  IBAN6                            VARCHAR(4),
  IBAN7                            VARCHAR(4),
  IBAN8                            VARCHAR(4),
  IBAN9                            VARCHAR(4),
  BICSWIFT                         VARCHAR(11),
  OBSERVACIONES                    VARCHAR(250),
  SUBCUENTACONTABLE                VARCHAR(15),
  REFERENCIAPRESENTADOR            VARCHAR(50),
  SUFIJOORDENANTE                  VARCHAR(3),
  CONSTRAINT PK_CUENTASBANCOSEMPRESA PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE FORMAPAGO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(250),
  OBSERVACIONES                    VARCHAR(250),
  DIASVENCIMIENTO                  INTEGER,
  MEDIOPAGO                        INTEGER,
  PORCENTAJEDTOEMITIDAS            NUMERIC(18,4),
  PORCENTAJEDTORECIBIDAS           NUMERIC(18,4),
  BANCO                            INTEGER,
  INFORMECLIENTE                   INTEGER,
  INFORMECLIENTEDIAS               INTEGER,
  INFORMEASUNTO                    VARCHAR(255),
  INFORMECUERPO                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_FORMAPAGO PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE CLIENTESGRUPOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(255),
  DESCRIPCION                      BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_CLIENTESGRUPOS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE DISTANCIASPUERTOVALENCIA (
  ORIGEN                           VARCHAR(250) NOT NULL,
  DESTINO                          VARCHAR(250) NOT NULL,
  ORIGENUNLOCODE                   VARCHAR(5),
  DESTINOUNLOCODE                  VARCHAR(5),
  KM                               NUMERIC(18,2),
  CONSTRAINT PK_DISTANCIASPUERTOVAL PRIMARY KEY (ORIGEN, DESTINO)
);


CREATE TABLE TRANSPORTISTAS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NIF                              VARCHAR(35),
  NOMBRE                           VARCHAR(250),
  RAZONSOCIAL                      VARCHAR(250),
  PCSCODE                          VARCHAR(4),
  IDBOLSACARGAS                    VARCHAR(50),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(1),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  PAISCODIGO                       VARCHAR(2),
  TELEFONO                         VARCHAR(35),
  TELEFONO2                        VARCHAR(35),
  FAX                              VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  OBSERVACIONESADMIN               BLOB SUB_TYPE TEXT,
  SUBCUENTA                        VARCHAR(15),
  TIPOIVA                          NUMERIC(18,4),
  TIPORE                           NUMERIC(18,4),
  TIPOIRPF                         NUMERIC(18,4),
  CLASEIVA                         VARCHAR(3),
  TIPOIMPUESTO                     INTEGER,
  DESCUENTO                        NUMERIC(18,4),
  SERIE                            VARCHAR(5),
  FORMAPAGO                        INTEGER,
  DIAPAGO1                         INTEGER,
  DIAPAGO2                         INTEGER,
  DIAPAGO3                         INTEGER,
  VTOSENVIODOC                     SMALLINT,
  BANCOPREFERIDO                   INTEGER,
  CONTACTOPRINCIPAL                INTEGER,
  CONTACTOFACTURACION              INTEGER,
  CONTACTOPAGOS                    INTEGER,
  PORCENTAJEPRECIOVENTA            NUMERIC(18,4),
  AVISOTRANSTEXTO                  BLOB SUB_TYPE TEXT,
  AVISOTRANSNIVEL                  SMALLINT,
  AVISOTRANSBLOQUEAR               SMALLINT,
  AVISOFACTEXTO                    BLOB SUB_TYPE TEXT,
  AVISOFACNIVEL                    SMALLINT,
  AVISOFACBLOQUEAR                 SMALLINT,
  FECHAENVIOCERTIFICADO            DATE,
  FECHARECEPCIONCERTIFICADO        DATE,
  CADUCIDADCERTIFICADO             DATE,
  FECHARECEPCIONCERTIFICADOSS      DATE,
  CADUCIDADCERTIFICADOSS           DATE,
  AVISOCERTIFICADO                 SMALLINT,
  AVISOCERTIFICADOBLOQUEAR         SMALLINT,
  VENCIMIENTOSEGURO                DATE,
  AVISOSEGURO                      SMALLINT,
  AVISOSEGUROBLOQUEAR              SMALLINT,
  CADUCIDADTARJETATRANSPORTE       DATE,
  AVISOTARJETATRANSPORTE           SMALLINT,
  AVISOTARJETATRANSPORTEBLOQUEAR   SMALLINT,
  HOMOLOGACION                     INTEGER,
  FECHAHOMOLOGACION                DATE,
  AVISOHOMOLOGACION                SMALLINT,
  AVISOHOMOLOGACIONBLOQUEAR        SMALLINT,
  COLABORADOR                      SMALLINT,
  FECHABAJA                        DATE,
  INSERCION                        TIMESTAMP,
  USUARIO                          INTEGER,
  USUARIOCOMPARTIDO                INTEGER,
  CALIDADVALORACIONES              INTEGER,
  CALIDADMEDIA                     DOUBLE PRECISION,
  CONSTRAINT PK_TRANSPORTISTAS PRIMARY KEY (EMPRESA, CODIGO)
);


CREATE TABLE TRANSPORTISTASCONTACTOS (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  TRATAMIENTO                      VARCHAR(150),
  NOMBRE                           VARCHAR(250),
  APELLIDO1                        VARCHAR(250),
  APELLIDO2                        VARCHAR(250),
  DEPARTAMENTO                     VARCHAR(250),
  CARGO                            VARCHAR(250),
  PODERDECISION                    VARCHAR(10),
  TELEFONO                         VARCHAR(35),
  FAX                              VARCHAR(35),
  MOVIL                            VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_TRANSPORTISTASCONT PRIMARY KEY (EMPRESA, TRANSPORTISTA, CODIGO)
);


CREATE TABLE TRANSPORTISTASDIRECCIONES (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  DESCRIPCION                      VARCHAR(250),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(10),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  TELEFONO                         VARCHAR(35),
  TELEFONO2                        VARCHAR(35),
  FAX                              VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_TRANSPORTISTASDIREC PRIMARY KEY (EMPRESA, TRANSPORTISTA, CODIGO)
);


CREATE TABLE TRANSPORTISTASBANCOS (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ENTIDAD                          VARCHAR(250),
  TIPOVIA                          VARCHAR(100),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  CODENTIDAD                       VARCHAR(4),
  CODOFICINA                       VARCHAR(4),
  CODDC                            VARCHAR(2),
  CODNUMCUENTA                     VARCHAR(10),
  IBAN                             VARCHAR(34),
  BICSWIFT                         VARCHAR(11),
  IBAN1                            VARCHAR(4),
  IBAN2                            VARCHAR(4),
  IBAN3                            VARCHAR(4),
  IBAN4                            VARCHAR(4),
  IBAN5                            VARCHAR(4),
  IBAN6                            VARCHAR(4),
  IBAN7                            VARCHAR(4),
  IBAN8                            VARCHAR(4),
  IBAN9                            VARCHAR(4),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_TRANSPORTISTASBANCOS PRIMARY KEY (EMPRESA, TRANSPORTISTA, CODIGO)
);
CREATE TABLE CONTACTOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NUMCONTACTO                      SMALLINT NOT NULL,
  TRATAMIENTO                      VARCHAR(150),
  NOMBRE                           VARCHAR(250) NOT NULL,
  APELLIDO1                        VARCHAR(250),
  APELLIDO2                        VARCHAR(250),
  DEPARTAMENTO                     VARCHAR(250),
  CARGO                            VARCHAR(250),
  PODERDECISION                    VARCHAR(10),
  TELEFONO                         VARCHAR(35),
  FAX                              VARCHAR(35),
  MOVIL                            VARCHAR(35),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_CONTACTOS PRIMARY KEY (EMPRESA, CODIGO, NUMCONTACTO)
);

CREATE TABLE BANCOS (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  NUMBANCO                         INTEGER NOT NULL,
  ENTIDAD                          VARCHAR(250),
  TIPOVIA                          VARCHAR(100),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  CODENTIDAD                       VARCHAR(4),
  CODOFICINA                       VARCHAR(4),
  CODDC                            VARCHAR(2),
  CODNUMCUENTA                     VARCHAR(10),
  IBAN                             VARCHAR(34),
  IBAN1                            VARCHAR(4),
  IBAN2                            VARCHAR(4),
  IBAN3                            VARCHAR(4),
  IBAN4                            VARCHAR(4),
  IBAN5                            VARCHAR(4),
  IBAN6                            VARCHAR(4),
  IBAN7                            VARCHAR(4),
  IBAN8                            VARCHAR(4),
  IBAN9                            VARCHAR(2),
  BICSWIFT                         VARCHAR(11),
  OBSERVACIONES                    VARCHAR(250),
  CONSTRAINT PK_BANCOS PRIMARY KEY (EMPRESA, CODCLIENTE, NUMBANCO)
);

CREATE TABLE CLIENTESDIRECCIONES (
  EMPRESA                          INTEGER NOT NULL,
  CLIENTE                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  DESCRIPCION                      VARCHAR(250),
  TIPOVIA                          VARCHAR(10),
  DIRECCION                        VARCHAR(250),
  NUMERO                           SMALLINT,
  PUERTA                           SMALLINT,
  ESCALERA                         VARCHAR(10),
  LOCALIDAD                        VARCHAR(250),
  PROVINCIA                        VARCHAR(250),
  CODPOSTAL                        VARCHAR(10),
  PAIS                             VARCHAR(250),
  TELEFONO                         VARCHAR(15),
  TELEFONO2                        VARCHAR(15),
  FAX                              VARCHAR(15),
  EMAIL                            VARCHAR(250),
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  IDCONTACTOPRINCIPAL              INTEGER,
  IDCONTACTOFACTURACION            INTEGER,
  CONSTRAINT PK_CLIENTESDIRECCIONES PRIMARY KEY (EMPRESA, CLIENTE, CODIGO)
);

CREATE TABLE CLIENTEEMPRESADECARGA (
  EMPRESA                          INTEGER NOT NULL,
  IDCLIENTE                        INTEGER NOT NULL,
  IDEMPRESADECARGA                 INTEGER NOT NULL,
  CONSTRAINT PK_CLIENTEEMPRESADECARGA PRIMARY KEY (EMPRESA, IDCLIENTE, IDEMPRESADECARGA)
);

CREATE TABLE TIPOGASTO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(50) NOT NULL,
  ANALNIVEL1                       INTEGER,
  CONSTRAINT PK_TIPOGASTO PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE TIPOINCIDENCIA (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CLASE                            INTEGER,
  NOMBRE                           VARCHAR(250),
  CONSTRAINT PK_TIPOINCIDENCIA PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE TIPOCONCEPTO (
  CODIGO                           VARCHAR(3) NOT NULL,
  CONCEPTO                         VARCHAR(70),
  CONSTRAINT PK_TIPOCONCEPTO PRIMARY KEY (CODIGO)
);

CREATE TABLE TIPOCONTRATO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(250),
  CONSTRAINT PK_TIPOCONTRATO PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE DELEGACIONES (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  DELEGACIONESNOMBRE               VARCHAR(250),
  IDORIGEN                         INTEGER,
  SERIEFACTURA                     VARCHAR(4),
  SERIEFACREC                      VARCHAR(4),
  SERIERECTIFICATIVA               VARCHAR(4),
  CONSTRAINT PK_DELEGACIONES PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE CATEGORIAINCREMENTODESCUENTO (
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(250),
  CONSTRAINT PK_CATEGORIAINCREMENTODESCU PRIMARY KEY (CODIGO)
);

CREATE TABLE TIPOINCREMENTODESCUENTO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CATEGORIA                        INTEGER,
  PORCENTAJE                       NUMERIC(18,8),
  PORCENTAJETRANSPORTISTA          NUMERIC(18,8),
  NOMBRE                           VARCHAR(250),
  TEXTOALFACTURAR                  VARCHAR(500),
  ACUMULATIVO                      SMALLINT DEFAULT 0,
  ANADIRPORCENTAJEADESCRIPCION     SMALLINT DEFAULT 0,
  CONSTRAINT PK_TIPOINCREMENTODESCUENTO PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE DIETASTIPOS (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  TIPODIETA                        VARCHAR(50),
  IMPORTE                          NUMERIC(18,2),
  CONSTRAINT PK_DIETASTIPOS PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE TIPODOCUMENTO (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  TIPO                             VARCHAR(255),
  CONSTRAINT PK_TIPODOCUMENTO PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE PAISES (
  CODIGO                           CHAR(11) NOT NULL,
  NOMBRE                           VARCHAR(250),
  CONSTRAINT PK_PAISES PRIMARY KEY (CODIGO)
);

CREATE TABLE PROVINCIAS (
  PAIS                             CHAR(11) NOT NULL,
  CODIGO                           VARCHAR(11) NOT NULL,
  PROVINCIA                        VARCHAR(250),
  CODIGOPOSTAL                     VARCHAR(10),
  CONSTRAINT PK_PROVINCIAS PRIMARY KEY (PAIS, CODIGO)
);

CREATE TABLE TIPOCONTENEDORES (
  EMPRESA                          INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(100),
  ISO                              CHAR(4),
  PESOBRUTO                        NUMERIC(18,2),
  PESOTARA                         NUMERIC(18,2),
  PESOCARGAUTIL                    NUMERIC(18,2),
  CONSTRAINT PK_TIPOCONTENEDORES PRIMARY KEY (EMPRESA, CODIGO)
);

CREATE TABLE TIPOSHOMOLOGACION (
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(250),
  CONSTRAINT PK_TIPOSHOMOLOGACION PRIMARY KEY (CODIGO)
);

CREATE TABLE TIPOIMPUESTO (
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(50),
  ACTIVADO                         SMALLINT DEFAULT 1,
  CONSTRAINT PK_TIPOIMPUESTO PRIMARY KEY (CODIGO)
);

CREATE TABLE MEDIOPAGO (
  CODIGO                           INTEGER NOT NULL,
  NOMBRE                           VARCHAR(50),
  SISTEMA                          SMALLINT DEFAULT 0,
  COBROAUTO                        SMALLINT DEFAULT 0,
  CSB19                            INTEGER,
  ASIENTOFECHA                     INTEGER,
  CARTERA                          SMALLINT DEFAULT 0,
  SUBCUENTACARTERACOBRO            VARCHAR(15),
  SUBCUENTACARTERAPAGO             VARCHAR(15),
  FECHALIMITEVENCIMIENTO           SMALLINT DEFAULT 0,
  CONSTRAINT PK_MEDIOPAGO PRIMARY KEY (CODIGO)
);

CREATE TABLE TARIFAS (
  EMPRESA                          INTEGER NOT NULL,
  IDTARIFA                         INTEGER NOT NULL,
  ANO                              INTEGER,
  FECHAINICIO                      DATE,
  FECHAFIN                         DATE,
  DESCRIPCION                      VARCHAR(250),
  CLIENTE                          INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  IDDELEGACION                     INTEGER,
  CONSTRAINT PK_TARIFAS PRIMARY KEY (EMPRESA, IDTARIFA)
);

CREATE TABLE TARIFASTRANSPORTISTA (
  EMPRESA                          INTEGER NOT NULL,
  IDTARIFA                         INTEGER NOT NULL,
  ANO                              INTEGER,
  FECHAINICIO                      DATE,
  FECHAFIN                         DATE,
  DESCRIPCION                      VARCHAR(250),
  TRANSPORTISTA                    INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_TARIFASTRANSPORTISTA PRIMARY KEY (EMPRESA, IDTARIFA)
);

CREATE TABLE TARIFASCONDUCTOR (
  EMPRESA                          INTEGER NOT NULL,
  IDTARIFA                         INTEGER NOT NULL,
  ANO                              INTEGER,
  FECHAINICIO                      DATE,
  FECHAFIN                         DATE,
  DESCRIPCION                      VARCHAR(250),
  CONDUCTOR                        INTEGER,
  OBSERVACIONES                    BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_TARIFASCONDUCTOR PRIMARY KEY (EMPRESA, IDTARIFA)
);

CREATE TABLE TARIFAKM (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  KMINICIO                         INTEGER NOT NULL,
  KMFINAL                          INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFAKM PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFAKMTRANSPORTISTA (
  EMPRESA                          INTEGER NOT NULL,
  CODTRANSPORTISTA                 INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  KMINICIO                         INTEGER NOT NULL,
  KMFINAL                          INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFAKMTRANSPORTISTA PRIMARY KEY (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFAKMCONDUCTOR (
  EMPRESA                          INTEGER NOT NULL,
  CODCONDUCTOR                     INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  KMINICIO                         INTEGER NOT NULL,
  KMFINAL                          INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFAKMCONDUCTOR PRIMARY KEY (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFAORIGENDESTINO (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CODORIGEN                        INTEGER NOT NULL,
  CODDESTINO                       INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  TIPOUNIDAD1                      VARCHAR(10),
  TIPOUNIDAD2                      VARCHAR(10),
  TIPOUNIDAD3                      VARCHAR(10),
  TIPOUNIDAD4                      VARCHAR(10),
  TIPOUNIDAD5                      VARCHAR(10),
  TIPOUNIDAD6                      VARCHAR(10),
  TIPOUNIDAD7                      VARCHAR(10),
  TIPOUNIDAD8                      VARCHAR(10),
  TIPOUNIDAD9                      VARCHAR(10),
  CONSTRAINT PK_TARIFAORIGENDESTINO PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFAORIGENDESTINOTRANSPOR (
  EMPRESA                          INTEGER NOT NULL,
  CODTRANSPORTISTA                 INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CODORIGEN                        INTEGER NOT NULL,
  CODDESTINO                       INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  TIPOUNIDAD1                      VARCHAR(10),
  TIPOUNIDAD2                      VARCHAR(10),
  TIPOUNIDAD3                      VARCHAR(10),
  TIPOUNIDAD4                      VARCHAR(10),
  TIPOUNIDAD5                      VARCHAR(10),
  TIPOUNIDAD6                      VARCHAR(10),
  TIPOUNIDAD7                      VARCHAR(10),
  TIPOUNIDAD8                      VARCHAR(10),
  TIPOUNIDAD9                      VARCHAR(10),
  CONSTRAINT PK_TARIFAORIGENDESTINOTRANS PRIMARY KEY (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFAORIGENDESTINOCONDUCTOR (
  EMPRESA                          INTEGER NOT NULL,
  CODCONDUCTOR                     INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CODORIGEN                        INTEGER NOT NULL,
  CODDESTINO                       INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  TIPOUNIDAD1                      VARCHAR(10),
  TIPOUNIDAD2                      VARCHAR(10),
  TIPOUNIDAD3                      VARCHAR(10),
  TIPOUNIDAD4                      VARCHAR(10),
  TIPOUNIDAD5                      VARCHAR(10),
  TIPOUNIDAD6                      VARCHAR(10),
  TIPOUNIDAD7                      VARCHAR(10),
  TIPOUNIDAD8                      VARCHAR(10),
  TIPOUNIDAD9                      VARCHAR(10),
  CONSTRAINT PK_TARIFAORIGENDESTINOCONDU PRIMARY KEY (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONCEPTO (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CONCEPTO                         VARCHAR(250) NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONCEPTO PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONCEPTOTRANSPORTISTA (
  EMPRESA                          INTEGER NOT NULL,
  CODTRANSPORTISTA                 INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CONCEPTO                         VARCHAR(250) NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONCEPTOTRANSPORTI PRIMARY KEY (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONCEPTOCONDUCTOR (
  EMPRESA                          INTEGER NOT NULL,
  CODCONDUCTOR                     INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  CONCEPTO                         VARCHAR(250) NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONCEPTOCONDUCTOR PRIMARY KEY (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFAPESO (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  PESOINICIO                       NUMERIC(18,4),
  PESOFINAL                        NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFAPESO PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFATRANSPESO (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  PESOINICIO                       NUMERIC(18,4),
  PESOFINAL                        NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFATRANSPESO PRIMARY KEY (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONDPESO (
  EMPRESA                          INTEGER NOT NULL,
  CONDUCTOR                        INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  PESOINICIO                       NUMERIC(18,4),
  PESOFINAL                        NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONDPESO PRIMARY KEY (EMPRESA, CONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFABULTOS (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  BULTOSINICIO                     INTEGER NOT NULL,
  BULTOSFINAL                      INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFABULTOS PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFATRANSBULTOS (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  BULTOSINICIO                     INTEGER NOT NULL,
  BULTOSFINAL                      INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFATRANSBULTOS PRIMARY KEY (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONDBULTOS (
  EMPRESA                          INTEGER NOT NULL,
  CONDUCTOR                        INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  BULTOSINICIO                     INTEGER NOT NULL,
  BULTOSFINAL                      INTEGER NOT NULL,
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONDBULTOS PRIMARY KEY (EMPRESA, CONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFAMETROS (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  METROSINICIO                     NUMERIC(18,4),
  METROSFINAL                      NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFAMETROS PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFATRANSMETROS (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  METROSINICIO                     NUMERIC(18,4),
  METROSFINAL                      NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFATRANSMETROS PRIMARY KEY (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONDMETROS (
  EMPRESA                          INTEGER NOT NULL,
  CONDUCTOR                        INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  METROSINICIO                     NUMERIC(18,4),
  METROSFINAL                      NUMERIC(18,4),
  UNITARIO                         SMALLINT DEFAULT 1,
  IMPORTE                          NUMERIC(18,8),
  IMPORTE2                         NUMERIC(18,8),
  IMPORTE3                         NUMERIC(18,8),
  IMPORTE4                         NUMERIC(18,8),
  IMPORTE5                         NUMERIC(18,8),
  IMPORTE6                         NUMERIC(18,8),
  IMPORTE7                         NUMERIC(18,8),
  IMPORTE8                         NUMERIC(18,8),
  IMPORTE9                         NUMERIC(18,8),
  CONSTRAINT PK_TARIFACONDMETROS PRIMARY KEY (EMPRESA, CONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFAZONA (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ZONA                             VARCHAR(10) NOT NULL,
  COLUMNA                          SMALLINT NOT NULL,
  CONSTRAINT PK_TARIFAZONA PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFATRANSZONA (
  EMPRESA                          INTEGER NOT NULL,
  TRANSPORTISTA                    INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ZONA                             VARCHAR(10) NOT NULL,
  COLUMNA                          SMALLINT NOT NULL,
  CONSTRAINT PK_TARIFATRANSZONA PRIMARY KEY (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO)
);

CREATE TABLE TARIFACONDZONA (
  EMPRESA                          INTEGER NOT NULL,
  CONDUCTOR                        INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  ZONA                             VARCHAR(10) NOT NULL,
  COLUMNA                          SMALLINT NOT NULL,
  CONSTRAINT PK_TARIFACONDZONA PRIMARY KEY (EMPRESA, CONDUCTOR, TARIFA, CODIGO)
);

CREATE TABLE TARIFAINCREMENTO (
  EMPRESA                          INTEGER NOT NULL,
  CODCLIENTE                       INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  IDTIPOINCREMENTODESCUENTO        INTEGER,
  PORCENTAJE                       NUMERIC(18,4),
  CONSTRAINT PK_TARIFAINCREMENTO PRIMARY KEY (EMPRESA, CODCLIENTE, TARIFA, CODIGO)
);

CREATE TABLE TARIFAINCREMENTOTRANSPORTISTA (
  EMPRESA                          INTEGER NOT NULL,
  CODTRANSPORTISTA                 INTEGER NOT NULL,
  TARIFA                           INTEGER NOT NULL,
  CODIGO                           INTEGER NOT NULL,
  IDTIPOINCREMENTODESCUENTO        INTEGER,
  PORCENTAJE                       NUMERIC(18,4),
  CONSTRAINT PK_TARIFAINCREMENTOTRANSPOR PRIMARY KEY (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO)
);

/* A tariff's lines go with their header: deleting or renumbering a header carries its lines. */
ALTER TABLE TARIFAKM ADD CONSTRAINT FK_TARIFAKM FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAKMTRANSPORTISTA ADD CONSTRAINT FK_TARIFAKMTRANSPORTISTA FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAKMCONDUCTOR ADD CONSTRAINT FK_TARIFAKMCONDUCTOR FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAORIGENDESTINO ADD CONSTRAINT FK_TARIFAORIGENDESTINO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAORIGENDESTINOTRANSPOR ADD CONSTRAINT FK_TARIFAORIGENDESTINOTRANSPOR FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAORIGENDESTINOCONDUCTOR ADD CONSTRAINT FK_TARIFAORIGENDESTINOCONDUCTOR FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONCEPTO ADD CONSTRAINT FK_TARIFACONCEPTO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONCEPTOTRANSPORTISTA ADD CONSTRAINT FK_TARIFACONCEPTOTRANSPORTISTA FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONCEPTOCONDUCTOR ADD CONSTRAINT FK_TARIFACONCEPTOCONDUCTOR FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAPESO ADD CONSTRAINT FK_TARIFAPESO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFATRANSPESO ADD CONSTRAINT FK_TARIFATRANSPESO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONDPESO ADD CONSTRAINT FK_TARIFACONDPESO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFABULTOS ADD CONSTRAINT FK_TARIFABULTOS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFATRANSBULTOS ADD CONSTRAINT FK_TARIFATRANSBULTOS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONDBULTOS ADD CONSTRAINT FK_TARIFACONDBULTOS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAMETROS ADD CONSTRAINT FK_TARIFAMETROS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFATRANSMETROS ADD CONSTRAINT FK_TARIFATRANSMETROS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONDMETROS ADD CONSTRAINT FK_TARIFACONDMETROS FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAZONA ADD CONSTRAINT FK_TARIFAZONA FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFATRANSZONA ADD CONSTRAINT FK_TARIFATRANSZONA FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFACONDZONA ADD CONSTRAINT FK_TARIFACONDZONA FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASCONDUCTOR (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAINCREMENTO ADD CONSTRAINT FK_TARIFAINCREMENTO FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFAS (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE TARIFAINCREMENTOTRANSPORTISTA ADD CONSTRAINT FK_TARIFAINCREMENTOTRANSPORTIST FOREIGN KEY (EMPRESA, TARIFA) REFERENCES TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA)
  ON DELETE CASCADE ON UPDATE CASCADE;
