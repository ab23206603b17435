/* The Portic messages that could not be had: the company whose turn asked for them (its
   received-messages window shows them and asks for one again) and when the last attempt
   failed. */
ALTER TABLE MENSAJESPUERTO ADD EMPRESA INTEGER;
ALTER TABLE MENSAJESPUERTO ADD ULTIMOFALLO TIMESTAMP;
CREATE INDEX IDX_MENSAJESPUERTO_EMPRESA ON MENSAJESPUERTO (COLA, EMPRESA);
