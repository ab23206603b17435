/*
 * Describes the master-data catalogues as plain data: for one Catalogo value, Ficha fills a
 * FichaCatalogo with the table, its fields and numbering, the references that count as use, the
 * messages, and the names, columns and editors of its windows. Nothing here touches the database;
 * the SQL texts are only stored, with named parameters such as :EMPRESA left for whoever runs
 * them. The small helpers turn literals into the Qt types of the description, and the lambdas in
 * Ficha set the groups of fields that belong together. Every call builds a fresh FichaCatalogo, so
 * a caller may change its copy without affecting others.
 */
#include "masterdata/Catalogos.h"

namespace masterdata {

namespace {

using S = QString;

// Describes a reference as a column of another table that holds this catalogue's code. The third
// argument names the company column of that other table: usually EMPRESA, but CODIGO for EMPRESAS,
// where the company's own row is the one that refers. The shared catalogues pass an empty name,
// because their codes are not divided by company.
UsoCatalogo uso(const char* tabla, const char* columna, const char* columnaEmpresa = "EMPRESA")
{
    UsoCatalogo u;
    u.tabla = QString::fromUtf8(tabla);
    u.columna = QString::fromUtf8(columna);
    u.columnaEmpresa = QString::fromUtf8(columnaEmpresa);
    return u;
}

// Describes a reference that one column cannot express; tabla and columna stay unset and the query
// stands alone. Provincias needs it because a town stores names while a province stores its
// country's code: a province with PAIS 'ES' is in use when a town has the same PROVINCIA and, as
// its PAIS, the NOMBRE of country 'ES'. FIRST 1 ends the search at the first such town, and no row
// means no use. The parameters are named after fields of the province row.
UsoCatalogo usoConsulta(const QString& consulta)
{
    UsoCatalogo u;
    u.consulta = consulta;
    return u;
}

// Fills the structure by position, so the order of the first four members of EditorCatalogo
// matters here. The literals are read as UTF-8, which the accented labels depend on.
EditorCatalogo texto(const char* etiqueta, const char* campo, int ancho)
{
    return {S::fromUtf8(etiqueta), S::fromUtf8(campo), TipoEditor::Texto, ancho};
}

// The number of decimals is stored whatever the type, so a check box or a memo also carries the
// default 2. It is worth passing only for Decimal editors: the percentages of TiposIncremento ask
// for 8 and those of FormasPago for 4.
EditorCatalogo de(const char* etiqueta, const char* campo, TipoEditor tipo, int decimales = 2)
{
    EditorCatalogo e{S::fromUtf8(etiqueta), S::fromUtf8(campo), tipo};
    e.decimales = decimales;
    return e;
}

// Every query given here returns two columns under fixed aliases: VALOR, what goes into the field,
// and TEXTO, what the user reads. Keep both aliases in a new query, and filter by :EMPRESA when
// the table it reads is divided by company.
EditorCatalogo consulta(const char* etiqueta, const char* campo, const char* sql)
{
    EditorCatalogo e{S::fromUtf8(etiqueta), S::fromUtf8(campo), TipoEditor::Consulta};
    e.consulta = S::fromUtf8(sql);
    return e;
}

// Keeps the order of the arguments, which matters where the list gives the columns of a window.
QStringList lista(std::initializer_list<const char*> nombres)
{
    QStringList l;
    for (const char* n : nombres) l << S::fromUtf8(n);
    return l;
}

// A QMap sorts by key, so the order of the pairs is lost and the column order has to come from
// f.columnas. A field given twice keeps its last label, while two fields may share one label, as
// CLASETEXTO and CLASE do.
QMap<QString, QString> etiquetas(std::initializer_list<std::pair<const char*, const char*>> pares)
{
    QMap<QString, QString> m;
    for (const auto& [campo, etiqueta] : pares) m.insert(S::fromUtf8(campo), S::fromUtf8(etiqueta));
    return m;
}

// Intermediaries and shipping lines share their columns.
QStringList camposDireccion()
{
    // Returned by value, so the shipping lines can append SCAC to their own copy without the
    // intermediaries getting it.
    return lista({"EMPRESA", "CODIGO", "NIF", "NOMBRE", "RAZONSOCIAL", "TIPOVIA", "DIRECCION", "NUMERO", "PUERTA",
                  "ESCALERA", "LOCALIDAD", "PROVINCIA", "CODPOSTAL", "PAIS", "TELEFONO", "TELEFONO2", "FAX", "EMAIL",
                  "OBSERVACIONES"});
}

} // namespace

// Kept by hand, in step with the enumeration and with the switch in Ficha: a new catalogue needs
// an entry here and a case there, since neither place is derived from the other.
QList<Catalogo> TodosLosCatalogos()
{
    return {Catalogo::TiposGasto,      Catalogo::TiposIncidencia, Catalogo::TiposConcepto,    Catalogo::TiposContrato,
            Catalogo::Delegaciones,    Catalogo::TiposIncremento, Catalogo::TiposDieta,       Catalogo::TiposDocumento,
            Catalogo::Paises,          Catalogo::Provincias,      Catalogo::TiposContenedor,  Catalogo::TiposVehiculo,
            Catalogo::EstadosTransporte, Catalogo::Poblaciones,   Catalogo::Intermediarios,   Catalogo::Navieras,
            Catalogo::Bancos,          Catalogo::FormasPago};
}

// Starts from an empty record and lets one case fill it. What a case does not mention keeps the
// default of DescripcionCatalogo, so reading a case also means knowing those defaults. No case
// sets both ordenLista and consultaLista: the first suits a plain list of the table, the second
// one that needs joins or computed columns.
FichaCatalogo Ficha(Catalogo c)
{
    // The initialisers go by position, so a member added in the middle of FichaCatalogo shifts
    // them. Below, d refers to the description inside f, and whatever is written through d is
    // returned with f.
    FichaCatalogo f{c, {}, {}, {}, {}, {}, {}, {}};
    DescripcionCatalogo& d = f.descripcion;
    // Inside this lambda the parameter lista hides the function of the same name, so here it is
    // the name of the list window and not a list of fields.
    auto nombres = [&](const char* lista, const char* tituloLista, const char* edicion, const char* tituloEdicion) {
        f.ventanaLista = S::fromUtf8(lista);
        f.tituloLista = S::fromUtf8(tituloLista);
        f.ventanaEdicion = S::fromUtf8(edicion);
        f.tituloEdicion = S::fromUtf8(tituloEdicion);
    };
    // Sets the deletion question together with the duplicate-code text. The catalogues numbered
    // with MaximoConRenumeracion do not call it: they set only the question, and avisoRenumeracion
    // in place of the duplicate text.
    auto mensajes = [&](const char* pregunta, const char* duplicado) {
        d.preguntaEliminar = S::fromUtf8(pregunta);
        d.avisoDuplicado = S::fromUtf8(duplicado);
    };
    // Sets the numbering mode and the generator name in one step, so that no catalogue ends up
    // with this mode and no generator.
    auto generador = [&](const char* nombre) {
        d.numeracion = NumeracionCatalogo::Generador;
        d.generador = S::fromUtf8(nombre);
    };
    // Removes the company field for tables whose rows serve all companies. It goes hand in hand
    // with d.campos: the catalogues that call it have no EMPRESA in their field list, and the
    // others do. The references of a shared table then have to be looked for in every company too.
    auto compartido = [&] { d.campoEmpresa.clear(); };

    // There is no default branch, so a compiler can warn about an enumerator without a case. Such
    // a value would come back with its catalogue set and everything else at the defaults.
    switch (c) {
    case Catalogo::TiposGasto:
        nombres("frmTipoGastoPrincipal", "Tipos de gasto", "frmTipoGasto", "Tipo de gasto");
        d.tabla = S("TIPOGASTO");
        d.campos = lista({"EMPRESA", "CODIGO", "NOMBRE", "ANALNIVEL1"});
        d.ordenLista = S("NOMBRE");
        generador("GEN_TIPOGASTO");
        // A received invoice can name an expense type both in its header and in its lines, so each
        // table is listed separately; a type found only in a line still counts as used.
        d.usos = {uso("VIAJESGASTOS", "TIPOGASTO"), uso("FACTURASAJENAS", "TIPOGASTO"), uso("FACTURASAJENASLINEAS", "TIPOGASTO")};
        d.avisoEnUso = S("El tipo de gasto no puede ser eliminado porque está siendo utilizado en transportes o facturas recibidas.");
        mensajes("¿Está seguro de querer eliminar este tipo de gasto?", "Ya tiene un tipo de gasto con ese código.");
        d.etiquetas = etiquetas({{"NOMBRE", "Nombre"}, {"ANALNIVEL1", "Nivel analítico"}});
        f.columnas = lista({"NOMBRE"});
        f.editores = {texto("Nombre:", "NOMBRE", 50), de("Nivel analítico:", "ANALNIVEL1", TipoEditor::Entero)};
        break;
    // The braces are required: clase is initialised inside this case, and C++ does not allow the
    // jump to a later case to pass over that initialisation.
    case Catalogo::TiposIncidencia: {
        nombres("frmTipoIncidenciaPrincipal", "Tipos de incidencias", "frmTipoIncidencia", "Tipo de incidencia");
        d.tabla = S("TIPOINCIDENCIA");
        d.campos = lista({"EMPRESA", "CODIGO", "CLASE", "NOMBRE"});
        // The list shows the class as text. ORDER BY 4 means the fourth selected column,
        // CLASETEXTO, so rows sort by the word and not by the number: 'Administración' (2) comes
        // before 'Tráfico' (1), and a null or other class, shown as '', comes before both. A
        // column inserted ahead of CLASETEXTO would silently change the sort.
        d.consultaLista = S("SELECT EMPRESA, CODIGO, CLASE, CASE CLASE WHEN 1 THEN 'Tráfico' WHEN 2 THEN 'Administración' "
                            "ELSE '' END AS CLASETEXTO, NOMBRE FROM TIPOINCIDENCIA WHERE EMPRESA = :EMPRESA "
                            "ORDER BY 4, NOMBRE");
        generador("GEN_TIPOINCIDENCIA");
        d.usos = {uso("VIAJESINCIDENCIAS", "TIPO")};
        d.avisoEnUso = S("El tipo de incidencia no puede ser eliminado porque está siendo utilizado en transportes.");
        mensajes("¿Está seguro de querer eliminar este tipo de incidencia?", "Ya tiene un tipo de incidencia con ese código.");
        d.etiquetas = etiquetas({{"CLASETEXTO", "Clase"}, {"CLASE", "Clase"}, {"NOMBRE", "Nombre"}});
        f.columnas = lista({"CLASETEXTO", "NOMBRE"});
        EditorCatalogo clase = de("Clase:", "CLASE", TipoEditor::Opciones);
        // The numbers are those stored in CLASE and must match the CASE of consultaLista above. A
        // third class has to be added in both places, or the list would show it with an empty
        // text.
        clase.opciones = {{1, S("Tráfico")}, {2, S("Administración")}};
        f.editores = {clase, texto("Nombre:", "NOMBRE", 250)};
        break;
    }
    case Catalogo::TiposConcepto:
        nombres("frmTipoConceptoFacturacionPrincipal", "Tipos concepto facturación", "frmTipoConceptoFacturacion",
                "Tipo concepto facturación");
        d.tabla = S("TIPOCONCEPTO");
        compartido();
        d.campos = lista({"CODIGO", "CONCEPTO"});
        // The user types the code instead of receiving a number. That is why CODIGO is also among
        // the mandatory fields and has an editor, unlike in the catalogues numbered automatically.
        d.numeracion = NumeracionCatalogo::Tecleada;
        // The concept table has no company, so one code may appear in the transports of several
        // companies; the empty company column keeps the reference from being tied to one of them.
        d.usos = {uso("VIAJESLINEAS", "TIPOCONCEPTO", "")};
        d.avisoEnUso = S("El tipo de concepto no puede ser eliminado porque está siendo utilizado en transportes.");
        mensajes("¿Está seguro de querer eliminar este tipo de concepto?", "Ya tiene un tipo concepto facturación con ese código.");
        d.obligatorios = lista({"CODIGO"});
        d.etiquetas = etiquetas({{"CODIGO", "Código"}, {"CONCEPTO", "Concepto"}});
        f.columnas = lista({"CODIGO", "CONCEPTO"});
        f.editores = {texto("Código:", "CODIGO", 3), texto("Concepto:", "CONCEPTO", 70)};
        break;
    case Catalogo::TiposContrato:
        nombres("frmTiposContratoPrincipal", "Tipos de contratos", "frmTipoContrato", "Tipo de contrato");
        d.tabla = S("TIPOCONTRATO");
        // No numbering is chosen here, nor in Delegaciones, so both follow the default of
        // DescripcionCatalogo; a change of that default would reach them.
        d.campos = lista({"EMPRESA", "CODIGO", "NOMBRE"});
        d.ordenLista = S("NOMBRE");
        mensajes("¿Está seguro de querer eliminar este tipo de contrato?", "Ya tiene un tipo de contrato con ese código.");
        d.etiquetas = etiquetas({{"NOMBRE", "Nombre"}});
        f.columnas = lista({"NOMBRE"});
        f.editores = {texto("Nombre:", "NOMBRE", 250)};
        break;
    case Catalogo::Delegaciones:
        nombres("frmDelegacionesPrincipal", "Delegaciones", "frmDelegacion", "Delegación");
        d.tabla = S("DELEGACIONES");
        d.campos = lista({"EMPRESA", "CODIGO", "DELEGACIONESNOMBRE", "IDORIGEN", "SERIEFACTURA", "SERIEFACREC", "SERIERECTIFICATIVA"});
        // The LEFT JOIN keeps a branch in the list when it has no origin town or the town no
        // longer exists; an inner join would hide it. The join includes EMPRESA because town codes
        // are numbered within a company: town 5 of company 1 and town 5 of company 2 are different
        // places.
        d.consultaLista = S("SELECT D.EMPRESA, D.CODIGO, D.DELEGACIONESNOMBRE, D.IDORIGEN, P.POBLACION AS POBLACIONORIGEN, "
                            "D.SERIEFACTURA, D.SERIEFACREC, D.SERIERECTIFICATIVA FROM DELEGACIONES D "
                            "LEFT JOIN POBLACIONES P ON P.EMPRESA = D.EMPRESA AND P.CODIGO = D.IDORIGEN "
                            "WHERE D.EMPRESA = :EMPRESA ORDER BY D.DELEGACIONESNOMBRE");
        mensajes("¿Está seguro de querer eliminar esta delegación?", "Ya tiene una delegación con ese código.");
        d.etiquetas = etiquetas({{"DELEGACIONESNOMBRE", "Delegación"}, {"POBLACIONORIGEN", "Población origen Km."},
                                 {"SERIEFACTURA", "Serie fact. emitidas"}, {"SERIEFACREC", "Serie fact. recibidas"},
                                 {"SERIERECTIFICATIVA", "Serie rectificativas"}});
        f.columnas = lista({"DELEGACIONESNOMBRE", "POBLACIONORIGEN", "SERIEFACTURA", "SERIEFACREC", "SERIERECTIFICATIVA"});
        // The editor works on IDORIGEN, the stored town code, while the list shows
        // POBLACIONORIGEN, the name found by the join. The computed name is therefore absent from
        // d.campos.
        f.editores = {texto("Delegación:", "DELEGACIONESNOMBRE", 250),
                      consulta("Población origen Km.:", "IDORIGEN",
                               "SELECT CODIGO AS VALOR, POBLACION AS TEXTO FROM POBLACIONES WHERE EMPRESA = :EMPRESA ORDER BY POBLACION"),
                      texto("Serie fact. emitidas:", "SERIEFACTURA", 4), texto("Serie fact. recibidas:", "SERIEFACREC", 4),
                      texto("Serie rectificativas:", "SERIERECTIFICATIVA", 4)};
        break;
    case Catalogo::TiposIncremento:
        nombres("frmTipoIncrementoPrincipal", "Tipos de incremento", "frmTipoIncremento", "Tipo de incremento");
        d.tabla = S("TIPOINCREMENTODESCUENTO");
        d.campos = lista({"EMPRESA", "CODIGO", "CATEGORIA", "PORCENTAJE", "PORCENTAJETRANSPORTISTA", "NOMBRE", "TEXTOALFACTURAR",
                          "ACUMULATIVO", "ANADIRPORCENTAJEADESCRIPCION"});
        d.ordenLista = S("NOMBRE");
        generador("GEN_TIPOINCREMENTODESCUENTO");
        // A transport has two places for a special increment, both pointing at this table. Each
        // needs its own entry, otherwise a type used only as the second one would look unused.
        d.usos = {uso("VIAJES", "INCREMENTOESPECIAL1TIPO"), uso("VIAJES", "INCREMENTOESPECIAL2TIPO")};
        d.avisoEnUso = S("El tipo de incremento no puede ser eliminado porque está siendo utilizado en transportes.");
        mensajes("¿Está seguro de querer eliminar este tipo de incremento?", "Ya tiene un tipo de incremento con ese código.");
        // New rows start with both flags at 0 instead of null, which gives the two check boxes
        // below a definite state from the beginning.
        d.valoresNuevo = {{S("ACUMULATIVO"), 0}, {S("ANADIRPORCENTAJEADESCRIPCION"), 0}};
        d.etiquetas = etiquetas({{"NOMBRE", "Nombre"}, {"PORCENTAJE", "% Cliente"}, {"ACUMULATIVO", "Acumulativo"},
                                 {"PORCENTAJETRANSPORTISTA", "% Transportista"}});
        f.columnas = lista({"NOMBRE", "PORCENTAJE", "ACUMULATIVO", "PORCENTAJETRANSPORTISTA"});
        // The categories come from a table read without a company filter, so every company chooses
        // among the same ones. Both percentages keep eight decimals instead of the usual two.
        f.editores = {consulta("Categoría:", "CATEGORIA", "SELECT CODIGO AS VALOR, NOMBRE AS TEXTO FROM CATEGORIAINCREMENTODESCUENTO ORDER BY CODIGO"),
                      de("% Incremento cliente:", "PORCENTAJE", TipoEditor::Decimal, 8),
                      de("Transportista:", "PORCENTAJETRANSPORTISTA", TipoEditor::Decimal, 8),
                      texto("Nombre:", "NOMBRE", 250), texto("Texto en la factura:", "TEXTOALFACTURAR", 500),
                      de("Acumulativo", "ACUMULATIVO", TipoEditor::Casilla),
                      de("Añadir porcentaje a la descripción en factura", "ANADIRPORCENTAJEADESCRIPCION", TipoEditor::Casilla)};
        break;
    case Catalogo::TiposDieta:
        nombres("frmTipoDietaPrincipal", "Tipos de dieta", "frmTipoDieta", "Tipo Dieta");
        d.tabla = S("DIETASTIPOS");
        d.campos = lista({"EMPRESA", "CODIGO", "TIPODIETA", "IMPORTE"});
        d.ordenLista = S("TIPODIETA");
        // This generator does not follow the pattern GEN_ plus table name seen in the other
        // catalogues (the table is DIETASTIPOS), so the name cannot be derived from d.tabla.
        generador("GEN_DIETATIPO");
        // As with the increments, a transport can carry two allowance types, and a match in either
        // column counts as use.
        d.usos = {uso("VIAJES", "TIPODIETA1"), uso("VIAJES", "TIPODIETA2")};
        d.avisoEnUso = S("El tipo de dieta no puede ser eliminado porque está siendo utilizado en transportes.");
        mensajes("¿Está seguro de querer eliminar este tipo de dieta?", "Ya tiene un tipo de dieta con ese código.");
        d.etiquetas = etiquetas({{"TIPODIETA", "Tipo"}, {"IMPORTE", "Importe"}});
        f.columnas = lista({"TIPODIETA", "IMPORTE"});
        f.editores = {texto("Tipo", "TIPODIETA", 50), de("Importe", "IMPORTE", TipoEditor::Decimal, 2)};
        break;
    case Catalogo::TiposDocumento:
        nombres("frmTiposDocumentoPrincipal", "Tipos de documentos", "frmTipoDocumento", "Tipo de documento");
        d.tabla = S("TIPODOCUMENTO");
        d.campos = lista({"EMPRESA", "CODIGO", "TIPO"});
        d.ordenLista = S("TIPO");
        generador("GEN_TIPODOCUMENTO");
        d.usos = {uso("DOCUMENTOTIPODOCUMENTO", "CODIGOTIPODOCUMENTO")};
        d.avisoEnUso = S("El tipo de documento no puede ser eliminado porque está siendo utilizado.");
        mensajes("¿Está seguro de querer eliminar este tipo de documento?", "Ya tiene un tipo de documento con ese código.");
        // In this table the descriptive name is stored in TIPO, so the label says "Nombre"
        // although the field does not.
        d.etiquetas = etiquetas({{"TIPO", "Nombre"}});
        f.columnas = lista({"TIPO"});
        f.editores = {texto("Nombre:", "TIPO", 255)};
        break;
    case Catalogo::Paises:
        nombres("frmPaisPrincipal", "Países", "frmPais", "País");
        d.tabla = S("PAISES");
        compartido();
        d.campos = lista({"CODIGO", "NOMBRE"});
        d.numeracion = NumeracionCatalogo::Tecleada;
        // Provinces keep the country's CODIGO in PAIS, so the code itself is compared. Neither
        // table belongs to a company, hence the empty company column.
        d.usos = {uso("PROVINCIAS", "PAIS", "")};
        d.avisoEnUso = S("El país no puede ser eliminado porque está siendo utilizado en provincias.");
        mensajes("¿Está seguro de querer eliminar este país?", "Ya existe un país con el código indicado.");
        d.obligatorios = lista({"CODIGO"});
        d.etiquetas = etiquetas({{"CODIGO", "Código"}, {"NOMBRE", "Nombre"}});
        f.columnas = lista({"CODIGO", "NOMBRE"});
        f.editores = {texto("Código:", "CODIGO", 11), texto("Nombre:", "NOMBRE", 250)};
        break;
    case Catalogo::Provincias:
        nombres("frmProvinciaPrincipal", "Provincias", "frmProvincia", "Provincia");
        d.tabla = S("PROVINCIAS");
        compartido();
        // A province is identified by country and code together: code 28 may exist once under each
        // country without being a duplicate. This is also why the duplicate message and the
        // mandatory fields mention both parts.
        d.camposClave = lista({"PAIS"});
        d.campos = lista({"PAIS", "CODIGO", "PROVINCIA", "CODIGOPOSTAL"});
        // NOMBREPAIS exists only in this query, for display; PAIS stays in the result because it
        // is part of the key. The LEFT JOIN keeps provinces whose country code has no row in
        // PAISES. There is no :EMPRESA, as the table is shared.
        d.consultaLista = S("SELECT P.PAIS, C.NOMBRE AS NOMBREPAIS, P.CODIGO, P.PROVINCIA, P.CODIGOPOSTAL FROM PROVINCIAS P "
                            "LEFT JOIN PAISES C ON C.CODIGO = P.PAIS ORDER BY P.PAIS, P.CODIGO");
        d.numeracion = NumeracionCatalogo::Tecleada;
        // Towns name their province and country; the province's country is its code.
        d.usos = {usoConsulta(S("SELECT FIRST 1 1 FROM POBLACIONES T WHERE T.PROVINCIA = :PROVINCIA AND "
                                "T.PAIS = (SELECT C.NOMBRE FROM PAISES C WHERE C.CODIGO = :PAIS)"))};
        d.avisoEnUso = S("La provincia no puede ser eliminada porque está siendo utilizada en poblaciones.");
        mensajes("¿Está seguro de querer eliminar esta provincia?", "Ya existe una provincia con el país y código indicados.");
        d.obligatorios = lista({"PAIS", "CODIGO"});
        d.etiquetas = etiquetas({{"PAIS", "País"}, {"NOMBREPAIS", "País"}, {"CODIGO", "Código"}, {"PROVINCIA", "Nombre"},
                                 {"CODIGOPOSTAL", "Cód. postal"}});
        f.columnas = lista({"NOMBREPAIS", "CODIGO", "PROVINCIA", "CODIGOPOSTAL"});
        f.editores = {consulta("País:", "PAIS", "SELECT CODIGO AS VALOR, NOMBRE AS TEXTO FROM PAISES ORDER BY NOMBRE"),
                      texto("Código:", "CODIGO", 11), texto("Nombre:", "PROVINCIA", 250), texto("Cód. postal:", "CODIGOPOSTAL", 10)};
        break;
    case Catalogo::TiposContenedor:
        nombres("frmTipoContenedoresPrincipal", "Tipos de contenedores", "frmTipoContenedor", "Tipo de contenedor");
        d.tabla = S("TIPOCONTENEDORES");
        d.campos = lista({"EMPRESA", "CODIGO", "NOMBRE", "ISO", "PESOBRUTO", "PESOTARA", "PESOCARGAUTIL"});
        d.ordenLista = S("NOMBRE");
        // Each catalogue with this numbering also supplies avisoRenumeracion, the text for the
        // case in which no new row can be created. A catalogue moved to this mode needs that text
        // as well.
        d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
        d.preguntaEliminar = S("¿Esta seguro de eliminar este Tipo de Contenedor?");
        d.botonEliminar = 1;
        d.avisoRenumeracion = S("En estos momentos existe algún problema que impide dar de alta tipos de contenedor.\r\n"
                                "Vuelva a intentarlo mas tarde.");
        d.etiquetas = etiquetas({{"NOMBRE", "Tipo de contenedor"}, {"ISO", "Código ISO"}, {"PESOBRUTO", "Bruto"},
                                 {"PESOTARA", "Tara"}, {"PESOCARGAUTIL", "Carga útil"}});
        f.columnas = lista({"NOMBRE"});
        f.editores = {texto("Nombre:", "NOMBRE", 100), texto("Código ISO:", "ISO", 4), de("Bruto", "PESOBRUTO", TipoEditor::Decimal),
                      de("Tara", "PESOTARA", TipoEditor::Decimal), de("Carga útil", "PESOCARGAUTIL", TipoEditor::Decimal)};
        break;
    case Catalogo::TiposVehiculo:
        nombres("frmTipoVehiculoPrincipal", "Tipos de vehículos", "frmTipoVehiculo", "Tipo de vehículo");
        d.tabla = S("TIPOVEHICULO");
        compartido();
        // The name is the key of this table, which has no separate code. Vehicles store that same
        // name in TIPO, so the check for use compares names, the duplicate message speaks of a
        // name, and NOMBRE is mandatory.
        d.campoCodigo = S("NOMBRE");
        d.campos = lista({"NOMBRE", "REMOLQUE", "OBSERVACIONES"});
        d.numeracion = NumeracionCatalogo::Tecleada;
        // Vehicles of every company name their type.
        d.usos = {uso("VEHICULOS", "TIPO", "")};
        d.avisoEnUso = S("El tipo de vehículo no puede ser eliminado porque está siendo utilizado en vehículos.");
        mensajes("¿Está seguro de querer eliminar este tipo de vehículo?", "Ya tiene un tipo de vehículo con ese nombre");
        d.valoresNuevo = {{S("REMOLQUE"), 0}};
        d.obligatorios = lista({"NOMBRE"});
        d.etiquetas = etiquetas({{"NOMBRE", "Nombre"}, {"REMOLQUE", "Remolque"}, {"OBSERVACIONES", "Observaciones"}});
        f.columnas = lista({"NOMBRE", "REMOLQUE"});
        f.editores = {texto("Nombre:", "NOMBRE", 50), de("Observaciones:", "OBSERVACIONES", TipoEditor::Memo),
                      de("Remolque", "REMOLQUE", TipoEditor::Casilla)};
        break;
    case Catalogo::EstadosTransporte:
        nombres("frmTranspEstadoPrincipal", "Estados de transportes", "frmTranspEstado", "Estado de transporte");
        d.tabla = S("TRANSPESTADO");
        compartido();
        // This list and f.editores need not match: COLORTEXTO and COLORFONDO are fields of the
        // record and columns of the list, yet have no entry among the editors below.
        d.campos = lista({"CODIGO", "NOMBRE", "COLORTEXTO", "COLORFONDO", "CANCELADO", "CALIDADTRANSPORTISTA", "INFORMECLIENTE",
                          "INFORMETRANSPORTISTA", "INFORMEASUNTO", "INFORMECUERPO", "OBSERVACIONES"});
        d.ordenLista = S("NOMBRE");
        generador("GEN_TRANSPESTADO");
        // States are shared, so transports of every company are searched before one counts as
        // unused.
        d.usos = {uso("VIAJES", "ESTADO", "")};
        d.avisoEnUso = S("El estado de transporte no puede ser eliminado porque está siendo utilizado en transportes.");
        mensajes("¿Está seguro de querer eliminar este estado de transporte?", "Ya tiene un estado de transporte con ese código.");
        // These are the four fields edited with check boxes; each starts at 0, not null. A new
        // check box field belongs here too.
        d.valoresNuevo = {{S("CANCELADO"), 0}, {S("INFORMECLIENTE"), 0}, {S("INFORMETRANSPORTISTA"), 0}, {S("CALIDADTRANSPORTISTA"), 0}};
        d.obligatorios = lista({"NOMBRE"});
        d.etiquetas = etiquetas({{"NOMBRE", "Nombre"}, {"COLORTEXTO", "Texto"}, {"COLORFONDO", "Fondo"}, {"CANCELADO", "Cancelado"},
                                 {"OBSERVACIONES", "Observaciones"}, {"INFORMECLIENTE", "Inf. cliente"},
                                 {"INFORMETRANSPORTISTA", "Inf. transportista"}});
        f.columnas = lista({"NOMBRE", "COLORTEXTO", "COLORFONDO", "CANCELADO"});
        f.editores = {texto("Nombre:", "NOMBRE", 50), de("Transporte cancelado", "CANCELADO", TipoEditor::Casilla),
                      de("Valoración de calidad del transportista", "CALIDADTRANSPORTISTA", TipoEditor::Casilla),
                      de("Enviar informe al cliente", "INFORMECLIENTE", TipoEditor::Casilla),
                      de("Enviar informe al transportista", "INFORMETRANSPORTISTA", TipoEditor::Casilla),
                      texto("Asunto:", "INFORMEASUNTO", 255), de("Cuerpo:", "INFORMECUERPO", TipoEditor::Memo),
                      texto("Observaciones:", "OBSERVACIONES", 250)};
        break;
    case Catalogo::Poblaciones:
        nombres("frmPoblacionesPrincipal", "Poblaciones (Origen/Destino)", "frmPoblacion", "Población");
        d.tabla = S("POBLACIONES");
        d.campos = lista({"EMPRESA", "CODIGO", "POBLACION", "PROVINCIA", "PAIS"});
        d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
        d.avisoRenumeracion = S("En estos momentos existe algún problema que impide crear poblaciones. Vuelva a intentarlo mas tarde.");
        d.preguntaEliminar = S("¿Está seguro de que desea eliminar esta población?");
        d.etiquetas = etiquetas({{"EMPRESA", "Empresa"}, {"CODIGO", "Código"}, {"POBLACION", "Población"},
                                 {"PROVINCIA", "Provincia"}, {"PAIS", "País"}});
        f.columnas = lista({"POBLACION", "PROVINCIA", "PAIS"});
        // Towns store names, not codes: the province is free text, and the country query returns
        // NOMBRE as both VALOR and TEXTO. The use check of Provincias relies on this, since it
        // compares a town's PAIS with the country's name; storing the code here would make that
        // check find nothing.
        f.editores = {texto("Población:", "POBLACION", 250), texto("Provincia:", "PROVINCIA", 250),
                      consulta("País:", "PAIS", "SELECT NOMBRE AS VALOR, NOMBRE AS TEXTO FROM PAISES ORDER BY NOMBRE")};
        break;
    case Catalogo::Intermediarios:
    case Catalogo::Navieras: {
        // Both catalogues have the same structure apart from SCAC, so one flag chooses the table,
        // the texts and the extra field. Some labels differ only in accents or punctuation, and
        // each catalogue keeps its own.
        const bool naviera = c == Catalogo::Navieras;
        if (naviera) nombres("frmNavierasPrincipal", "Navieras", "frmNaviera", "Naviera");
        else nombres("frmIntermediariosPrincipal", "Intermediarios", "frmIntermediarios", "Intermediario");
        d.tabla = naviera ? S("NAVIERAS") : S("INTERMEDIARIOS");
        d.campos = camposDireccion();
        // The field and its editor are added under the same condition, here and at the end of the
        // case. INTERMEDIARIOS is never asked for SCAC.
        if (naviera) d.campos << S("SCAC");
        d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
        // The table name is inserted by arg(), so d.tabla must already be set at this point. The
        // query brings just the columns the list shows plus EMPRESA, not the whole address record.
        d.consultaLista = S("SELECT EMPRESA, CODIGO, NIF, NOMBRE, TELEFONO FROM %1 WHERE EMPRESA = :EMPRESA ORDER BY CODIGO").arg(d.tabla);
        d.preguntaEliminar = naviera ? S("¿Esta seguro de querer borrar esta naviera?") : S("¿Esta seguro de quere borrar este intermediario?");
        d.botonEliminar = 1;
        d.avisoRenumeracion = naviera ? S("En estos momentos existe algún problema que impide dar de alta Naviera.\r\nVuelva a intentarlo mas tarde.")
                                      : S("En estos momentos existe algún problema que impide dar de alta Intermediarios.\r\nVuelva a intentarlo mas tarde.");
        // These are the same three columns that BusquedaDirectorio can search, so a row that meets
        // this rule can be found by any of its criteria.
        d.obligatorios = lista({"NIF", "NOMBRE", "RAZONSOCIAL"});
        d.etiquetas = etiquetas({{"CODIGO", "CODIGO"}, {"NIF", "NIF"}, {"NOMBRE", "NOMBRE"}, {"TELEFONO", "TELEFONO"},
                                 {"RAZONSOCIAL", naviera ? "Razón social" : "Razon Social"}});
        f.columnas = lista({"CODIGO", "NIF", "NOMBRE", "TELEFONO"});
        // TELEFONO2 has an empty label because it directly follows TELEFONO, whose label
        // "Teléfonos:" covers both; keep the two next to each other.
        f.editores = {texto(naviera ? "NIF/CIF:" : "N.I.F/C.I.F:", "NIF", 12), texto("Nombre:", "NOMBRE", 250),
                      texto("Razon Social:", "RAZONSOCIAL", 250), texto(naviera ? "Vía:" : "Via:", "TIPOVIA", 10),
                      texto("Dirección:", "DIRECCION", 250), de(naviera ? "Nº:" : "Nº", "NUMERO", TipoEditor::Entero),
                      de(naviera ? "Pta.:" : "Pta:", "PUERTA", TipoEditor::Entero), texto(naviera ? "Esc.:" : "Esc:", "ESCALERA", 1),
                      texto("Localidad:", "LOCALIDAD", 250), texto("Provincia:", "PROVINCIA", 250),
                      texto(naviera ? "C.P.:" : "Código Postal:", "CODPOSTAL", 10), texto("País:", "PAIS", 250),
                      texto("Teléfonos:", "TELEFONO", 35), texto("", "TELEFONO2", 35), texto("Fax:", "FAX", 35),
                      de("Observaciones:", "OBSERVACIONES", TipoEditor::Memo)};
        if (naviera) f.editores << texto("SCAC:", "SCAC", 4);
        break;
    }
    case Catalogo::Bancos:
        nombres("frmBancosPrincipal", "Bancos", "frmBancos", "Banco");
        d.tabla = S("CUENTASBANCOSEMPRESA");
        // The parts of the account number and the IBAN groups belong to the record but have no
        // entry in f.editores, so a look at the editors alone does not show everything this table
        // holds.
        d.campos = lista({"EMPRESA", "CODIGO", "ENTIDAD", "TIPOVIA", "DIRECCION", "NUMERO", "LOCALIDAD", "PROVINCIA", "PAIS",
                          "CODPOSTAL", "CODENTIDAD", "CODOFICINA", "CODDC", "CODNUMCUENTA", "IBAN", "IBAN1", "IBAN2", "IBAN3",
                          "IBAN4", "IBAN5", "IBAN6", "IBAN7", "IBAN8", "IBAN9", "BICSWIFT", "OBSERVACIONES",
                          "SUBCUENTACONTABLE", "REFERENCIAPRESENTADOR", "SUFIJOORDENANTE"});
        // Joins the stored parts for display. In SQL, || with a null gives null, so without
        // COALESCE one missing part would blank the whole text. Parts '1234', '5678', '90' and
        // '1234567890' give '1234 5678 90 1234567890'. An IBAN filling only the first six groups
        // would end in three spaces from the empty IBAN7 to IBAN9, which TRIM removes; spaces left
        // by an empty group in the middle remain.
        d.consultaLista = S("SELECT B.*, COALESCE(B.CODENTIDAD, '') || ' ' || COALESCE(B.CODOFICINA, '') || ' ' || "
                            "COALESCE(B.CODDC, '') || ' ' || COALESCE(B.CODNUMCUENTA, '') AS CUENTACOMPLETA, "
                            "TRIM(COALESCE(B.IBAN1, '') || ' ' || COALESCE(B.IBAN2, '') || ' ' || COALESCE(B.IBAN3, '') || ' ' || "
                            "COALESCE(B.IBAN4, '') || ' ' || COALESCE(B.IBAN5, '') || ' ' || COALESCE(B.IBAN6, '') || ' ' || "
                            "COALESCE(B.IBAN7, '') || ' ' || COALESCE(B.IBAN8, '') || ' ' || COALESCE(B.IBAN9, '')) AS IBANIMPRIMIR "
                            "FROM CUENTASBANCOSEMPRESA B WHERE B.EMPRESA = :EMPRESA ORDER BY B.CODIGO");
        d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
        // Issued and received invoices name the bank in differently called columns, so each entry
        // gives its own.
        d.usos = {uso("FACTURAS", "CUENTABANCO"), uso("FACTURASAJENAS", "CODIGOBANCO")};
        d.avisoEnUso = S("Este banco no puede ser eliminado porque está siendo usado.");
        d.preguntaEliminar = S("¿Está seguro de querer borrar este banco?");
        d.avisoRenumeracion = S("En estos momentos existe algún problema que impide dar de alta Bancos.\r\nVuelva a intentarlo mas tarde.");
        d.obligatorios = lista({"ENTIDAD"});
        d.etiquetas = etiquetas({{"CODIGO", "Codigo"}, {"ENTIDAD", "Entidad"}, {"OBSERVACIONES", "Observaciones"},
                                 {"BICSWIFT", "BIC/SWIFT"}, {"SUBCUENTACONTABLE", "Cta. contable"}, {"CUENTACOMPLETA", "CCC"},
                                 {"IBANIMPRIMIR", "IBAN"}});
        // IBANIMPRIMIR is computed by consultaLista and is not a field of the table; renaming the
        // alias there means changing it here and in the labels.
        f.columnas = lista({"CODIGO", "ENTIDAD", "IBANIMPRIMIR", "OBSERVACIONES"});
        f.editores = {texto("Entidad:", "ENTIDAD", 250), texto("Tipo de vía:", "TIPOVIA", 100), texto("Dirección:", "DIRECCION", 250),
                      de("Nº:", "NUMERO", TipoEditor::Entero), texto("Localidad:", "LOCALIDAD", 250),
                      texto("Provincia:", "PROVINCIA", 250), texto("País:", "PAIS", 250), texto("Cód. postal:", "CODPOSTAL", 10),
                      texto("BIC/SWIFT:", "BICSWIFT", 11), texto("Observaciones:", "OBSERVACIONES", 250),
                      texto("Cta. contable:", "SUBCUENTACONTABLE", 15), texto("Ref. presentador:", "REFERENCIAPRESENTADOR", 50)};
        break;
    case Catalogo::FormasPago:
        nombres("frmFormasDePagoPrincipal", "Formas de pago", "frmFormasDePago", "Forma de pago");
        d.tabla = S("FORMAPAGO");
        d.campos = lista({"EMPRESA", "CODIGO", "NOMBRE", "OBSERVACIONES", "DIASVENCIMIENTO", "MEDIOPAGO", "PORCENTAJEDTOEMITIDAS",
                          "PORCENTAJEDTORECIBIDAS", "BANCO", "INFORMECLIENTE", "INFORMECLIENTEDIAS", "INFORMEASUNTO",
                          "INFORMECUERPO"});
        // Leaves out the long texts and the notice settings, which the list has no label for.
        // MEDIOPAGO is joined by code alone because it is not divided by company, and the LEFT
        // JOIN keeps terms without an instrument.
        d.consultaLista = S("SELECT F.EMPRESA, F.CODIGO, F.NOMBRE, F.DIASVENCIMIENTO, F.PORCENTAJEDTOEMITIDAS, "
                            "F.PORCENTAJEDTORECIBIDAS, M.NOMBRE AS NOMBREMEDIOPAGO FROM FORMAPAGO F "
                            "LEFT JOIN MEDIOPAGO M ON M.CODIGO = F.MEDIOPAGO WHERE F.EMPRESA = :EMPRESA ORDER BY F.NOMBRE");
        d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
        // Customers, carriers, suppliers, the company and its documents name their payment term.
        d.usos = {uso("CLIENTES", "CODFORMAPAGO"), uso("TRANSPORTISTAS", "FORMAPAGO"), uso("PROVEEDORES", "FORMAPAGO"),
                  uso("EMPRESAS", "FORMAPAGO", "CODIGO"), uso("FACTURAS", "FORMAPAGO"), uso("FACTURASAJENAS", "FORMAPAGO"),
                  uso("ALBARANES", "FORMAPAGO"), uso("PRESUPUESTOS", "FORMAPAGO")};
        // Goes with the uses listed just above, where EMPRESAS is matched through CODIGO: for
        // company 3, the row to look at is the one whose CODIGO is 3.
        d.avisoEnUso = S("La forma de pago no puede ser eliminada porque está siendo utilizada.");
        d.preguntaEliminar = S("¿Está seguro de querer eliminar esta forma de pago?");
        d.avisoRenumeracion = S("En estos momentos existe algún problema que impide dar de alta la forma de pago.\r\n"
                                "Vuelva a intentarlo mas tarde.");
        // A new payment term starts with the customer notice switched off but its days already at
        // 7, so ticking the box is enough to get a usable value.
        d.valoresNuevo = {{S("INFORMECLIENTE"), 0}, {S("INFORMECLIENTEDIAS"), 7}};
        d.obligatorios = lista({"NOMBRE"});
        d.etiquetas = etiquetas({{"NOMBRE", "Forma de pago"}, {"DIASVENCIMIENTO", "Días vto."},
                                 {"PORCENTAJEDTOEMITIDAS", "Dto. emitidas"}, {"PORCENTAJEDTORECIBIDAS", "Dto. recibidas"},
                                 {"NOMBREMEDIOPAGO", "Instrumento"}});
        f.columnas = lista({"NOMBRE"});
        // MEDIOPAGO and BANCO store codes and show names. The bank query filters by :EMPRESA since
        // bank codes repeat between companies, while the instruments are common to all. The
        // early-payment discounts keep four decimals.
        f.editores = {texto("Nombre:", "NOMBRE", 250), texto("Observaciones:", "OBSERVACIONES", 250),
                      de("Vencimiento (días):", "DIASVENCIMIENTO", TipoEditor::Entero),
                      consulta("Instrumento:", "MEDIOPAGO", "SELECT CODIGO AS VALOR, NOMBRE AS TEXTO FROM MEDIOPAGO ORDER BY NOMBRE"),
                      de("Dto. pronto pago emitidas (%):", "PORCENTAJEDTOEMITIDAS", TipoEditor::Decimal, 4),
                      de("Dto. pronto pago recibidas (%):", "PORCENTAJEDTORECIBIDAS", TipoEditor::Decimal, 4),
                      consulta("Banco:", "BANCO", "SELECT CODIGO AS VALOR, ENTIDAD AS TEXTO FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY ENTIDAD"),
                      de("Enviar aviso al cliente al exceder el vencimiento previsto", "INFORMECLIENTE", TipoEditor::Casilla),
                      de("Días del aviso:", "INFORMECLIENTEDIAS", TipoEditor::Entero), texto("Asunto:", "INFORMEASUNTO", 255),
                      de("Cuerpo:", "INFORMECUERPO", TipoEditor::Memo)};
        break;
    }
    return f;
}

} // namespace masterdata
