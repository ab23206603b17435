/* The lines of a trip in their order (order, then line number): the trip list's price of the
   first line is read along it, one index step a trip instead of a sort. */
CREATE INDEX IDX_VIAJESLINEAS_ORDEN ON VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, ORDEN, NUMEROLINEA);
