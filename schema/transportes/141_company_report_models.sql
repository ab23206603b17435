/* The default report model of each kind a shipped template prints, for a company that had no
   model of that kind when it runs. A bare template name is looked up among the shipped templates.
   Kind 7 is printed both by the cheques and treasury movements and by the analytics windows: it
   gets two models, neither the default, so the user picks one when printing. The company
   settings module runs it when a company is created; the demo generator for its company. */

SET TERM ^ ;

CREATE PROCEDURE MODELOS_EMPRESA (EMPRESA INTEGER)
AS
  DECLARE TIPO INTEGER;
  DECLARE NOMBRE VARCHAR(50);
  DECLARE RUTA VARCHAR(255);
  DECLARE CODIGO INTEGER;
  DECLARE PORDEFECTO SMALLINT;
  DECLARE PREVIO INTEGER;
BEGIN
  SELECT COALESCE(MAX(I.CODIGO), 0) FROM INFORMESIMPRESION I WHERE I.EMPRESA = :EMPRESA INTO :PREVIO;
  FOR SELECT T, TRIM(N), TRIM(R), CASE WHEN T = 7 THEN 0 ELSE 1 END FROM (
        SELECT 1 AS T, 'Factura' AS N, 'factura.fr3' AS R FROM RDB$DATABASE
        UNION ALL SELECT 41, 'Factura PDF', 'factura.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 2, 'Listado de viajes', 'listado-viajes.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 4, 'Listado de facturas recibidas', 'listado-facturas-recibidas.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 5, 'Listado de facturas', 'listado-facturas.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 7, 'Cheque o pagaré', 'cheque.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 7, 'Analítica', 'analitica.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 8, 'Recibo', 'recibo.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 9, 'Tarifa de cliente por kilometraje', 'tarifa-kilometraje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 10, 'Tarifa de cliente por trayecto', 'tarifa-trayecto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 11, 'Tarifa de cliente por concepto', 'tarifa-concepto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 36, 'Tarifa de cliente por peso', 'tarifa-peso.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 21, 'Tarifa de transportista por kilometraje', 'tarifa-kilometraje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 22, 'Tarifa de transportista por trayecto', 'tarifa-trayecto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 23, 'Tarifa de transportista por concepto', 'tarifa-concepto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 37, 'Tarifa de transportista por peso', 'tarifa-peso.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 24, 'Tarifa de conductor por kilometraje', 'tarifa-kilometraje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 25, 'Tarifa de conductor por trayecto', 'tarifa-trayecto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 26, 'Tarifa de conductor por concepto', 'tarifa-concepto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 38, 'Tarifa de conductor por peso', 'tarifa-peso.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 12, 'Orden de transporte', 'orden-transporte.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 13, 'Albarán de transporte', 'albaran-viaje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 14, 'Ficha de viaje', 'ficha-viaje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 20, 'Factura recibida', 'factura-recibida.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 27, 'Hoja de reparación', 'reparacion.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 30, 'Instrucciones de transporte', 'valenciaport-instrucciones.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 31, 'Orden de entrega', 'valenciaport-orden-entrega.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 32, 'Orden de admisión', 'valenciaport-orden-admision.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 33, 'Grupaje', 'grupaje.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 34, 'Presupuesto', 'presupuesto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 42, 'Presupuesto PDF', 'presupuesto.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 35, 'Albarán de cliente', 'albaran-cliente.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 44, 'Albarán de cliente PDF', 'albaran-cliente.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 6, 'Listado de clientes', 'listado-clientes.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 16, 'Listado de conductores', 'listado-conductores.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 17, 'Listado de vehículos', 'listado-vehiculos.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 18, 'Listado de acreedores', 'listado-acreedores.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 19, 'Listado de transportistas', 'listado-transportistas.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 3, 'Listado de transitario', 'listado-transitario.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 15, 'Listado de logística', 'listado-logistica.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 39, 'Listado de presupuestos', 'listado-presupuestos.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 40, 'Listado de albaranes de cliente', 'listado-albaranes-cliente.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 50, 'Listado de albaranes de entrada', 'listado-albaranes-entrada.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 52, 'Listado de albaranes de salida', 'listado-albaranes-salida.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 45, 'Estado de facturas', 'estado-facturacion.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 46, 'Resumen de facturas', 'resumen-facturas.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 47, 'Resumen de facturas recibidas', 'resumen-facturas-recibidas.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 48, 'Cartera', 'cartera.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 49, 'Albarán de entrada', 'albaran-entrada.fr3' FROM RDB$DATABASE
        UNION ALL SELECT 51, 'Albarán de salida', 'albaran-salida.fr3' FROM RDB$DATABASE) M
      INTO :TIPO, :NOMBRE, :RUTA, :PORDEFECTO
  DO
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM INFORMESIMPRESION I WHERE I.EMPRESA = :EMPRESA AND I.TIPO = :TIPO
                    AND (I.CODIGO <= :PREVIO OR I.RUTA = :RUTA))) THEN
    BEGIN
      SELECT COALESCE(MAX(I.CODIGO), 0) + 1 FROM INFORMESIMPRESION I WHERE I.EMPRESA = :EMPRESA INTO :CODIGO;
      INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, IMPRIMIRAGRUPADO, PORDEFECTO)
        VALUES (:EMPRESA, :CODIGO, :NOMBRE, :RUTA, :TIPO, 1, 0, 0, :PORDEFECTO);
    END
  END
END^

SET TERM ; ^
