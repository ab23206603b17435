/* The connection that committed a posting's intent (CURRENT_CONNECTION). While that connection
   is attached (MON$ATTACHMENTS) the posting may still be under way, and no other connection
   takes the intent for abandoned; null for intents written before the column existed. */
ALTER TABLE ASIENTOSENCURSO ADD CONEXION BIGINT;
