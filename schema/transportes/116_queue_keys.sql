/* Keys of the messages the two connection services take from the port community systems.

   MENSAJESPUERTO holds one row per message and receive queue (COLA: PORTICRECIBIDO or
   VALENCIAPORTRECIBIDO), keyed by the identifier the peer lists it under. A message is stored
   in the same transaction that takes its key, so two services (on one machine or on several)
   store it once; the key outlives the purge of the queue row, so a message the peer lists
   again is not stored again. VISTO is when the peer last listed it: a key whose message the
   peer has not listed for the purge's days and whose queue row is gone is forgotten. FALLOS
   counts the downloads of the message that failed in a row; DESCARTADO 1 marks one left aside
   after too many (no longer asked for, so the others go on). GUARDADO is empty until the
   message is stored. */
CREATE TABLE MENSAJESPUERTO (
  COLA VARCHAR(31) NOT NULL,
  MENSAJEID VARCHAR(100) NOT NULL,
  PRIMERO TIMESTAMP,
  VISTO TIMESTAMP,
  GUARDADO TIMESTAMP,
  FALLOS INTEGER DEFAULT 0 NOT NULL,
  DESCARTADO SMALLINT DEFAULT 0 NOT NULL,
  MOTIVO VARCHAR(1000),
  CONSTRAINT PK_MENSAJESPUERTO PRIMARY KEY (COLA, MENSAJEID)
);
CREATE INDEX IDX_MENSAJESPUERTO_VISTO ON MENSAJESPUERTO (COLA, VISTO);

/* The Valencia identifier (MessageGUID) of a received message. */
ALTER TABLE VALENCIAPORTRECIBIDO ADD MENSAJEID VARCHAR(100);
CREATE INDEX IDX_VALENCIAPORTRECIBIDO_MSGID ON VALENCIAPORTRECIBIDO (MENSAJEID);

/* When the Valencia service began to upload a queued message and has not yet seen it
   accepted: a row left so by a service that died (or a call that timed out) is reconciled
   with what the peer holds before it is uploaded again. */
ALTER TABLE VALENCIAPORTENVIADO ADD INTENTOENVIO TIMESTAMP;

/* The customer and the carrier of the trips made from the customer EDI order files. */
ALTER TABLE EMPRESAS ADD EDICLIENTE INTEGER;
ALTER TABLE EMPRESAS ADD EDITRANSPORTISTA INTEGER;
