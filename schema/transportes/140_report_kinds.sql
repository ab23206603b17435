/* Every report kind the program prints. The rows of TIPOSDEINFORMES that came with older
   databases lack the listings and several documents; the procedure adds the missing kinds and
   leaves the others as they are. It runs here for a new database and after every schema upgrade
   for an existing one. */

SET TERM ^ ;

CREATE PROCEDURE TIPOSINFORMES_CATALOGO
AS
  DECLARE CODIGO INTEGER;
  DECLARE NOMBRE VARCHAR(250);
BEGIN
  FOR SELECT C, TRIM(N) FROM (
        SELECT 1 AS C, 'Factura' AS N FROM RDB$DATABASE
        UNION ALL SELECT 2, 'Listados de viajes' FROM RDB$DATABASE
        UNION ALL SELECT 3, 'Listados de transitario' FROM RDB$DATABASE
        UNION ALL SELECT 4, 'Listados de facturas recibidas' FROM RDB$DATABASE
        UNION ALL SELECT 5, 'Listados de facturas emitidas' FROM RDB$DATABASE
        UNION ALL SELECT 6, 'Listados de clientes' FROM RDB$DATABASE
        UNION ALL SELECT 7, 'Cheque' FROM RDB$DATABASE
        UNION ALL SELECT 8, 'Recibo' FROM RDB$DATABASE
        UNION ALL SELECT 9, 'Tarifas de cliente por kilometraje' FROM RDB$DATABASE
        UNION ALL SELECT 10, 'Tarifas de cliente por trayecto' FROM RDB$DATABASE
        UNION ALL SELECT 11, 'Tarifas de cliente por concepto' FROM RDB$DATABASE
        UNION ALL SELECT 12, 'Orden de transporte' FROM RDB$DATABASE
        UNION ALL SELECT 13, 'Albarán de transporte' FROM RDB$DATABASE
        UNION ALL SELECT 14, 'Ficha de viaje' FROM RDB$DATABASE
        UNION ALL SELECT 15, 'Listados de logística' FROM RDB$DATABASE
        UNION ALL SELECT 16, 'Listados de conductores' FROM RDB$DATABASE
        UNION ALL SELECT 17, 'Listados de vehículos' FROM RDB$DATABASE
        UNION ALL SELECT 18, 'Listados de acreedores' FROM RDB$DATABASE
        UNION ALL SELECT 19, 'Listados de transportistas' FROM RDB$DATABASE
        UNION ALL SELECT 20, 'Factura recibida' FROM RDB$DATABASE
        UNION ALL SELECT 21, 'Tarifas de transportista por kilometraje' FROM RDB$DATABASE
        UNION ALL SELECT 22, 'Tarifas de transportista por trayecto' FROM RDB$DATABASE
        UNION ALL SELECT 23, 'Tarifas de transportista por concepto' FROM RDB$DATABASE
        UNION ALL SELECT 24, 'Tarifas de conductor por kilometraje' FROM RDB$DATABASE
        UNION ALL SELECT 25, 'Tarifas de conductor por trayecto' FROM RDB$DATABASE
        UNION ALL SELECT 26, 'Tarifas de conductor por concepto' FROM RDB$DATABASE
        UNION ALL SELECT 27, 'Hoja de reparación' FROM RDB$DATABASE
        UNION ALL SELECT 30, 'Instrucciones de transporte (Valenciaport)' FROM RDB$DATABASE
        UNION ALL SELECT 31, 'Orden de entrega' FROM RDB$DATABASE
        UNION ALL SELECT 32, 'Orden de admisión' FROM RDB$DATABASE
        UNION ALL SELECT 33, 'Grupaje' FROM RDB$DATABASE
        UNION ALL SELECT 34, 'Presupuesto' FROM RDB$DATABASE
        UNION ALL SELECT 35, 'Albarán de cliente' FROM RDB$DATABASE
        UNION ALL SELECT 36, 'Tarifas de cliente por peso' FROM RDB$DATABASE
        UNION ALL SELECT 37, 'Tarifas de transportista por peso' FROM RDB$DATABASE
        UNION ALL SELECT 38, 'Tarifas de conductor por peso' FROM RDB$DATABASE
        UNION ALL SELECT 39, 'Listados de presupuestos' FROM RDB$DATABASE
        UNION ALL SELECT 40, 'Listados de albaranes de cliente' FROM RDB$DATABASE
        UNION ALL SELECT 41, 'Factura para PDF y e-mail' FROM RDB$DATABASE
        UNION ALL SELECT 42, 'Presupuesto para PDF y e-mail' FROM RDB$DATABASE
        UNION ALL SELECT 44, 'Albarán de cliente para PDF y e-mail' FROM RDB$DATABASE
        UNION ALL SELECT 45, 'Estado de facturas' FROM RDB$DATABASE
        UNION ALL SELECT 46, 'Resúmenes de facturas emitidas' FROM RDB$DATABASE
        UNION ALL SELECT 47, 'Resúmenes de facturas recibidas' FROM RDB$DATABASE
        UNION ALL SELECT 48, 'Cartera' FROM RDB$DATABASE
        UNION ALL SELECT 49, 'Listados detallados y gráficos' FROM RDB$DATABASE
        UNION ALL SELECT 50, 'Listados de albaranes de entrada' FROM RDB$DATABASE
        UNION ALL SELECT 51, 'Albarán de salida' FROM RDB$DATABASE
        UNION ALL SELECT 52, 'Listados de albaranes de salida' FROM RDB$DATABASE) K
      INTO :CODIGO, :NOMBRE
  DO
    IF (NOT EXISTS (SELECT 1 FROM TIPOSDEINFORMES T WHERE T.CODIGO = :CODIGO)) THEN
      INSERT INTO TIPOSDEINFORMES (CODIGO, NOMBRE) VALUES (:CODIGO, :NOMBRE);
END^

SET TERM ; ^

EXECUTE PROCEDURE TIPOSINFORMES_CATALOGO;
