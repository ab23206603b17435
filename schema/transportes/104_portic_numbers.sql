/* Numbers of the messages the program writes for Portic. */

CREATE GENERATOR GEN_PORTICNUMBER;
