/* The treasury movements of a company by due date: the movement list's year and the years of
   its "Años:" box are read along it. */
CREATE INDEX IDX_COBRO_VENCIMIENTO ON COBRO (EMPRESA, VENCIMIENTO);
