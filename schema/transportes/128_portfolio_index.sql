/* The portfolio by due date, then code: the order its list shows, read along the key without
   sorting every movement first. */
CREATE INDEX IDX_COBRO_CARTERA ON COBRO (EMPRESA, VENCIMIENTO, CODIGO);
