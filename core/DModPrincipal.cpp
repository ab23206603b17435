/*
 * Keeps the lookups shared by the whole application: one record set for each TConsulta, its SQL
 * and source tables taken from a fixed table of definitions. Conecta opens two connections and the
 * read transaction the lookups use, AbreEmpresa loads the company's settings and opens the
 * lookups, and from then on abre is the one place that reopens them. Reopening is asked for by
 * name, by changed table (RefrescaTabla, called after a catalogue is saved) or by database events,
 * which are gathered by a timer first. The session context supplies the parameters, so it has to
 * be set before the lookups are opened.
 */
#include "core/DModPrincipal.h"

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/Events.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// Set by the constructor and cleared by the destructor; DMPrincipal returns it, so callers have to
// expect null outside that span.
TDMPrincipal* instance = nullptr;
// After a failed registration the events stay off for the life of the process.
bool eventosDescartados = false;

// Milliseconds: the quiet time waited after an event, and the longest a burst can hold back its
// refresh. alEvento combines the two.
constexpr int kEsperaEventos = 100;
constexpr int kEsperaMaximaEventos = 250;

// These names are both registered with the server and compared when an event arrives; they have to
// be the same text that the database posts.
const QString kCambioCliente = QStringLiteral("CambioCliente");
const QString kCambioTransportista = QStringLiteral("CambioTransportista");

// Lookups whose statement takes the company.
enum class Filtro { Ninguno, Empresa, Clientes, VehiculosPropios, ArticulosProvAcre, EmpresaActual };

} // namespace

// What is fixed about a lookup. filtro tells preparaParametros which parameters the SQL expects,
// so the two have to change together: a parameter added to the statement needs a case there.
struct TDMPrincipal::Definicion {
    const char* nombre;
    Filtro filtro;
    QStringList tablas; // tables read: a change to any of them reopens the lookup
    QString sql;
};

// The table is built once, on the first call, and indexed by the number of the enumerator, so its
// entries have to follow the order of TConsulta. An entry out of place gives a lookup another's
// SQL without any compile error. A missing entry at the end also compiles, and leaves an empty
// definition.
const TDMPrincipal::Definicion& TDMPrincipal::definicion(TConsulta c)
{
    using F = Filtro;
    // Splits a list of table names on single spaces. The names have to be in capitals, because
    // RefrescaTabla turns the name it looks for into capitals. A joined table is listed too:
    // CLIENTES PAISES makes a renamed country reopen the customers.
    const auto L = [](const char* s) { return QString::fromLatin1(s).split(QLatin1Char(' ')); };
    static const std::array<Definicion, kNumConsultas> defs = {{
        {"IBOQryEmpresa", F::EmpresaActual, L("EMPRESAS"),
         QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :EMPRESA ORDER BY CODIGO")},
        {"IBOQryEmpresasTodas", F::Ninguno, L("EMPRESAS"),
         QStringLiteral("SELECT * FROM EMPRESAS ORDER BY CODIGO")},
        {"IBOQryClientes", F::Clientes, L("CLIENTES PAISES"),
         QStringLiteral("SELECT C.EMPRESA, C.CODIGO, C.NIF, C.NOMBRE, C.RAZONSOCIAL, C.TIPOVIA, C.DIRECCION, C.NUMERO, "
                        "C.PUERTA, C.ESCALERA, C.CODPOSTAL, C.LOCALIDAD, C.PROVINCIA, C.TELEFONO, C.DIAPAGO1, C.DIAPAGO2, "
                        "C.DIAPAGO3, C.FACTORPESOVOLUMEN, C.SEGUROPORCENTAJE, C.SEGUROMINIMO, C.TIPOTARIFA, C.VTOSENVIODOC, "
                        "C.CLASEIVA, C.PAISCODIGO, C.SERIEFACTURA, C.DESCUENTORAPPEL, P.NOMBRE AS PAISNOMBRE "
                        "FROM CLIENTES C LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
                        "WHERE C.EMPRESA = :EMPRESA AND (CAST(:USUARIO AS INTEGER) IS NULL OR CAST(:USUARIO AS INTEGER) = 0 "
                        "OR C.USUARIO = :USUARIO OR C.USUARIOCOMPARTIDO = :USUARIO) ORDER BY C.NOMBRE")},
        {"IBOQryConductores", F::Empresa, L("CONDUCTORES"),
         QStringLiteral("SELECT EMPRESA, CODIGO, NIF, NOMBRE, MOVIL, PORCENTAJEPRECIOVENTA, "
                        "SUBSTRING(TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || COALESCE(APELLIDO2, '')) "
                        "FROM 1 FOR 250) AS NOMCOMPLETO FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY CODIGO")},
        {"IBOQryTransportistas", F::Empresa, L("TRANSPORTISTAS TRANSPORTISTASCONTACTOS"),
         QStringLiteral("SELECT T.EMPRESA, T.CODIGO, T.NIF, T.NOMBRE, T.SUBCUENTA, T.TIPOIRPF, T.FORMAPAGO, T.DIAPAGO1, "
                        "T.DIAPAGO2, T.DIAPAGO3, T.CLASEIVA, T.TIPOIVA, T.PORCENTAJEPRECIOVENTA, T.BANCOPREFERIDO, T.DESCUENTO, "
                        "K.EMAIL AS CTPPALEMAIL FROM TRANSPORTISTAS T LEFT JOIN TRANSPORTISTASCONTACTOS K "
                        "ON K.EMPRESA = T.EMPRESA AND K.TRANSPORTISTA = T.CODIGO AND K.CODIGO = T.CONTACTOPRINCIPAL "
                        "WHERE T.EMPRESA = :EMPRESA ORDER BY T.NOMBRE")},
        {"ibqryDelegaciones", F::Empresa, L("DELEGACIONES POBLACIONES"),
         QStringLiteral("SELECT D.EMPRESA, D.CODIGO, D.DELEGACIONESNOMBRE, D.IDORIGEN, D.SERIEFACTURA, D.SERIEFACREC, "
                        "D.SERIERECTIFICATIVA, P.POBLACION AS ORIGENPOBLACION FROM DELEGACIONES D LEFT JOIN POBLACIONES P "
                        "ON P.EMPRESA = D.EMPRESA AND P.CODIGO = D.IDORIGEN WHERE D.EMPRESA = :EMPRESA")},
        {"ibqryTiposContenedor", F::Empresa, L("TIPOCONTENEDORES"),
         QStringLiteral("SELECT * FROM TIPOCONTENEDORES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"ibqryPoblaciones", F::Empresa, L("POBLACIONES"),
         QStringLiteral("SELECT P.*, P.POBLACION AS LOCALIDAD FROM POBLACIONES P WHERE P.EMPRESA = :EMPRESA ORDER BY P.POBLACION")},
        {"ibqryPaises", F::Ninguno, L("PAISES"), QStringLiteral("SELECT * FROM PAISES ORDER BY NOMBRE")},
        {"ibqryMediosPago", F::Ninguno, L("MEDIOPAGO"),
         QStringLiteral("SELECT CODIGO, NOMBRE, COBROAUTO, ASIENTOFECHA, FECHALIMITEVENCIMIENTO FROM MEDIOPAGO ORDER BY NOMBRE")},
        {"IBOQryProveedores", F::Empresa, L("PROVEEDORES"),
         QStringLiteral("SELECT EMPRESA, CODIGO, NIF, NOMBRE, SUBCUENTA, TIPOIRPF, FORMAPAGO, DIAPAGO1, DIAPAGO2, DIAPAGO3, "
                        "CLASEIVA, TIPOIVA, TIPOIMPUESTO, ESGASOLINERA, CONCEPTOFACTURAS, BANCOPREFERIDO, BANCOPROPIO "
                        "FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = 0 ORDER BY NOMBRE")},
        {"IBOQryAcreedores", F::Empresa, L("PROVEEDORES"),
         QStringLiteral("SELECT EMPRESA, CODIGO, NIF, NOMBRE, SUBCUENTA, TIPOIRPF, FORMAPAGO, DIAPAGO1, DIAPAGO2, DIAPAGO3, "
                        "CLASEIVA, TIPOIVA, TIPOIMPUESTO, ESGASOLINERA, CONCEPTOFACTURAS, BANCOPREFERIDO, BANCOPROPIO "
                        "FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = 1 ORDER BY NOMBRE")},
        {"ibqryArticulosProvAcre", F::ArticulosProvAcre, L("PROVEEDORES"),
         QStringLiteral("SELECT EMPRESA, CODIGO, NIF, NOMBRE, SUBCUENTA, TIPOIRPF, FORMAPAGO, DIAPAGO1, DIAPAGO2, DIAPAGO3, "
                        "CLASEIVA, TIPOIVA, TIPOIMPUESTO, ESGASOLINERA, CONCEPTOFACTURAS, BANCOPREFERIDO, BANCOPROPIO, ESACREEDOR "
                        "FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ("
                        "(CAST(:MODO AS INTEGER) IN (1, 3) AND ESACREEDOR = 0) OR (CAST(:MODO AS INTEGER) IN (2, 3) AND ESACREEDOR = 1)) "
                        "ORDER BY NOMBRE")},
        {"ibqryCliAcreProvTrans", F::Empresa, L("CLIENTES PROVEEDORES TRANSPORTISTAS"),
         QStringLiteral("SELECT EMPRESA, TIPO, CODIGO, NOMBRE, NIF, TIPOIVA FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA")},
        {"IBOQryExportadores", F::Empresa, L("EXPORTADORES"),
         QStringLiteral("SELECT CODIGO, NIF, NOMBRE, RAZONSOCIAL FROM EXPORTADORES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"IBOQryIntermediarios", F::Empresa, L("INTERMEDIARIOS"),
         QStringLiteral("SELECT CODIGO, NIF, NOMBRE, RAZONSOCIAL FROM INTERMEDIARIOS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"IBOQryNavieras", F::Empresa, L("NAVIERAS"),
         QStringLiteral("SELECT CODIGO, NIF, NOMBRE, RAZONSOCIAL FROM NAVIERAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"IBOQryCuentasBancos", F::Empresa, L("CUENTASBANCOSEMPRESA"),
         QStringLiteral("SELECT B.*, COALESCE(B.CODENTIDAD, '') || ' ' || COALESCE(B.CODOFICINA, '') || ' ' || "
                        "COALESCE(B.CODDC, '') || ' ' || COALESCE(B.CODNUMCUENTA, '') AS CUENTACOMPLETA "
                        "FROM CUENTASBANCOSEMPRESA B WHERE B.EMPRESA = :EMPRESA")},
        {"ibqryClientesGrupos", F::Empresa, L("CLIENTESGRUPOS"),
         QStringLiteral("SELECT * FROM CLIENTESGRUPOS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"IBOQryFormasDePago", F::Empresa, L("FORMAPAGO"),
         QStringLiteral("SELECT EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO, MEDIOPAGO, BANCO, PORCENTAJEDTOEMITIDAS, "
                        "PORCENTAJEDTORECIBIDAS, INFORMECLIENTE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"ibqryVehiculos", F::Empresa, L("VEHICULOS"),
         QStringLiteral("SELECT EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO FROM VEHICULOS WHERE EMPRESA = :EMPRESA ORDER BY CODIGO")},
        {"ibqryVehiculosPropios", F::VehiculosPropios, L("VEHICULOS TRANSPORTISTAS"),
         QStringLiteral("SELECT V.EMPRESA, V.CODIGO, V.CODTRANSPORTISTA, V.MATRICULA, V.TIPO, T.COLABORADOR FROM VEHICULOS V "
                        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
                        "WHERE V.EMPRESA = :EMPRESA AND (V.CODTRANSPORTISTA = :TRANSPORTISTA OR T.COLABORADOR = 1) ORDER BY V.MATRICULA")},
        {"IBOQryDietasTipos", F::Empresa, L("DIETASTIPOS"),
         QStringLiteral("SELECT * FROM DIETASTIPOS WHERE EMPRESA = :EMPRESA")},
        {"ibqryAlmacenes", F::Empresa, L("ALMACENES"), QStringLiteral("SELECT * FROM ALMACENES WHERE EMPRESA = :EMPRESA")},
        {"IBQryTiposHomologacion", F::Ninguno, L("TIPOSHOMOLOGACION"),
         QStringLiteral("SELECT * FROM TIPOSHOMOLOGACION ORDER BY CODIGO")},
        {"ibqryTiposReparacion", F::Ninguno, L("REPARACIONTIPO"), QStringLiteral("SELECT * FROM REPARACIONTIPO")},
        {"ibqryTipoVehiculo", F::Ninguno, L("TIPOVEHICULO"), QStringLiteral("SELECT * FROM TIPOVEHICULO ORDER BY NOMBRE")},
        {"ibqryTranspEstado", F::Ninguno, L("TRANSPESTADO"), QStringLiteral("SELECT * FROM TRANSPESTADO ORDER BY NOMBRE")},
        {"ibqryRuta", F::Ninguno, L("RUTA"), QStringLiteral("SELECT * FROM RUTA ORDER BY NOMBRE")},
        {"ibqryProvincias", F::Ninguno, L("PROVINCIAS"), QStringLiteral("SELECT * FROM PROVINCIAS ORDER BY PAIS, PROVINCIA")},
        {"ibqryUsuarios", F::Ninguno, L("SEGURIDADUSERS"),
         QStringLiteral("SELECT USERID, FULLNAME, ENABLED FROM SEGURIDADUSERS ORDER BY FULLNAME")},
        {"ibqryTipoGasto", F::Empresa, L("TIPOGASTO"),
         QStringLiteral("SELECT * FROM TIPOGASTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"ibqryTipoConcepto", F::Ninguno, L("TIPOCONCEPTO"), QStringLiteral("SELECT * FROM TIPOCONCEPTO ORDER BY CONCEPTO")},
        {"ibqryTiposImpuesto", F::Ninguno, L("TIPOIMPUESTO"),
         QStringLiteral("SELECT * FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE")},
        {"ibqryTipoIncrementoEspecial", F::Empresa, L("TIPOINCREMENTODESCUENTO"),
         QStringLiteral("SELECT * FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE")},
        {"ibqryTipoDocumento", F::Empresa, L("TIPODOCUMENTO"),
         QStringLiteral("SELECT * FROM TIPODOCUMENTO WHERE EMPRESA = :EMPRESA ORDER BY TIPO")},
        {"ibqryTipoIncidencia", F::Empresa, L("TIPOINCIDENCIA"),
         QStringLiteral("SELECT EMPRESA, CODIGO, CLASE, NOMBRE FROM TIPOINCIDENCIA WHERE EMPRESA = :EMPRESA ORDER BY CLASE, NOMBRE")},
    }};
    return defs[static_cast<size_t>(c)];
}

TDMPrincipal* DMPrincipal() { return instance; }

namespace {

// Calculated fields of the company rows.
void anadeCamposEmpresa(db::RecordSet& r)
{
    // Adds a text column that is worked out from the columns named in entradas instead of read
    // from the table. The function may use just those columns, so a new one it reads has to be
    // added to the list as well.
    const auto campo = [&](const char* nombre, const QStringList& entradas, db::RecordSet::CalcFn fn) {
        db::FieldDef d;
        d.name = QString::fromLatin1(nombre);
        d.type = db::FieldType::String;
        d.size = 400;
        d.calculated = true;
        r.addCalculatedField(d, entradas, std::move(fn));
    };
    const QString dir = QStringLiteral("DIRECCION");
    campo("DIRECCIONCOMPLETA", {dir}, [dir](const db::RecordSet& s) { return QVariant(s.asString(dir)); });
    campo("DIRECCIONPOSTAL", {dir}, [dir](const db::RecordSet& s) {
        return QVariant(ComponeDireccion(QString(), s.asString(dir), QString(), QString(), QString()));
    });
    campo("LOCALIDADPOSTAL", {QStringLiteral("CP"), QStringLiteral("POBLACION"), QStringLiteral("PROVINCIA")},
          [](const db::RecordSet& s) {
              return QVariant(ComponePoblacion(s.asString(QStringLiteral("CP")), s.asString(QStringLiteral("POBLACION")),
                                               s.asString(QStringLiteral("PROVINCIA"))));
          });
    // A constant, with no source columns.
    campo("PAISPOSTAL", {}, [](const db::RecordSet&) { return QVariant(QStringLiteral("ESPAÑA")); });
}

} // namespace

TDMPrincipal::TDMPrincipal(QObject* parent)
    : QObject(parent), contexto_(std::make_unique<TContextoSesion>(IBCTransportes, fibdbGeneral, this))
{
    // Creating a second module makes that one the shared instance. The loop below only prepares
    // the record sets; nothing is read until there is a connection and a company.
    instance = this;
    for (int i = 0; i < kNumConsultas; ++i) {
        const auto c = static_cast<TConsulta>(i);
        auto r = std::make_unique<db::RecordSet>(this);
        r->setObjectName(QString::fromLatin1(definicion(c).nombre));
        r->setSelectSql(definicion(c).sql);
        // Both company lookups read the same table and get the same calculated columns, which are
        // added while the set is still closed.
        if (c == TConsulta::Empresa || c == TConsulta::EmpresasTodas) anadeCamposEmpresa(*r);
        // The code index is rebuilt after any re-read, also one a window asks for.
        const auto olvidaIndice = [this, i] { indices_[static_cast<size_t>(i)].clear(); };
        // An index maps codes to row numbers, which mean nothing once the rows have been read
        // again. The slot captures i by value, as it outlives the loop.
        connect(r.get(), &db::RecordSet::reset, this, olvidaIndice);
        // Rows that arrive after the index was built would be missing from it, and FilaConsulta
        // would answer -1 for them.
        connect(r.get(), &db::RecordSet::rowsAppended, this, olvidaIndice);
        consultas_[static_cast<size_t>(i)] = std::move(r);
    }
    // A burst of events refreshes once: 100 ms after the last event, at most 250 ms after the
    // first.
    temporizadorEventos_.setSingleShot(true);
    // Just the initial value: alEvento passes its own delay at each start.
    temporizadorEventos_.setInterval(kEsperaEventos);
    connect(&temporizadorEventos_, &QTimer::timeout, this, &TDMPrincipal::procesaEventos);
}

TDMPrincipal::~TDMPrincipal()
{
    // Events go first so that none arrives during the teardown, and the lookups are closed before
    // the transaction they read through is released.
    eventos_.reset();
    for (auto& r : consultas_) r->close();
    lecturas_.reset();
    // If another module has taken over as the shared instance, its pointer is left alone.
    if (instance == this) instance = nullptr;
}

// Reads the stored settings and connects with them. When they can't be read, the error is shown
// and a connection already open stays as it was, since Desconecta has not been called yet.
bool TDMPrincipal::Conecta()
{
    TConfiguracionBD cfg;
    try {
        cfg = LeeConfiguracionBD();
    } catch (const std::exception& e) {
        MuestraErrorConexion(QStringLiteral("IBO"), TextoExcepcion(e));
        return false;
    }
    return Conecta(std::move(cfg));
}

// Starts from a closed state, so it also serves to reconnect. The two connections are opened
// independently: the result tells only whether IBCTransportes opened, and a failure of
// fibdbGeneral is shown but still returns true.
bool TDMPrincipal::Conecta(TConfiguracionBD cfg)
{
    Desconecta();
    bool conectada = false;
    try {
        IBCTransportes.open(cfg.Parametros());
        conectada = true;
    } catch (const std::exception& e) {
        MuestraErrorConexion(QStringLiteral("IBO"), TextoExcepcion(e));
    }
    // The second connection uses the same client library: there is no other library to retry
    // with.
    try {
        fibdbGeneral.open(cfg.Parametros());
    } catch (const std::exception& e) {
        MuestraErrorConexion(QStringLiteral("FIB"), TextoExcepcion(e));
    }
    // Has to come after both opens, which take their parameters from cfg, and before the settings
    // are kept in Configuracion.
    cfg.OlvidaPassword();
    Configuracion = std::move(cfg);
    // A failure to read the security modes is just logged: the connection goes on with the modes
    // the context already had.
    try {
        if (ConfiguracionAbierta()) {
            contexto_->ModoSeguridad = LeeModoSeguridad();
            contexto_->ModoViajes = LeeModoSeguridadViajes();
        }
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Aviso, TextoExcepcion(e));
    }
    if (conectada) {
        // All the lookups read through this one transaction, which stays open as long as the
        // connection. Being read committed, it lets each reopening see what others have committed
        // since the last one.
        lecturas_ = std::make_unique<db::Transaction>(IBCTransportes, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        RegistraEventos();
    }
    return conectada;
}

// Takes things down in the reverse order of their use: events and their timer, lookups and
// indices, the read transaction and then the connections. It can be called with nothing open, as
// Conecta does the first time.
void TDMPrincipal::Desconecta()
{
    eventos_.reset();
    temporizadorEventos_.stop();
    eventosPendientes_.clear();
    for (auto& r : consultas_) r->close();
    for (auto& i : indices_) i.clear();
    lecturas_.reset();
    if (fibdbGeneral.isOpen()) fibdbGeneral.close();
    if (IBCTransportes.isOpen()) IBCTransportes.close();
}

void TDMPrincipal::MuestraErrorConexion(const QString& capa, const QString& causa)
{
    // The cause is appended after arg has run, so a percent sign inside it is not taken for a
    // placeholder. The text is logged before the message is shown.
    const QString texto = QStringLiteral("Ha ocurrido un error conectando con el servidor BD (%1):\r\n").arg(capa) + causa;
    RegistraMensaje(NivelRegistro::Error, texto);
    MensajeError(texto, true);
}

// The settings come first because preparaParametros takes the company and its options from the
// context. If reading them throws, the context and the open lookups still belong to the previous
// company.
void TDMPrincipal::AbreEmpresa(int codigo)
{
    contexto_->EstableceEmpresa(LeeAjustesEmpresa(IBCTransportes, codigo));
    RefrescaTodo(true);
}

int TDMPrincipal::PrimeraEmpresa()
{
    db::Transaction t(IBCTransportes, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MIN(CODIGO) FROM EMPRESAS"));
    q.execute();
    // MIN over an empty table returns one row with null, so the result is 0 when there are no
    // companies.
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

// ---- lookups ----

db::RecordSet& TDMPrincipal::Consulta(TConsulta c)
{
    // The object is the same for the life of the module and is only closed and reopened, so a
    // window can keep the reference; the rows in it change with each refresh.
    return *consultas_[static_cast<size_t>(c)];
}

// Finds the row number of a code through an index built on first use. It gives -1 when the lookup
// is closed, the code is null, there is no CODIGO column or the code is not found. The number
// holds until the next refresh, so it should not be stored.
int TDMPrincipal::FilaConsulta(TConsulta c, const QVariant& codigo)
{
    db::RecordSet& r = Consulta(c);
    if (!r.isOpen() || codigo.isNull() || !codigo.isValid()) return -1;
    QHash<QString, int>& indice = indices_[static_cast<size_t>(c)];
    if (indice.isEmpty()) {
        const int campo = r.fieldIndex(QStringLiteral("CODIGO"));
        if (campo < 0) return -1;
        // Codes are compared as text, so the number 7 and the string "7" find the same row. When a
        // code repeats, the last row wins: with code 5 in rows 2 and 9 the answer is 9.
        for (int fila = 0; fila < r.rowCount(); ++fila) indice.insert(r.valueAt(fila, campo).toString(), fila);
    }
    return indice.value(codigo.toString(), -1);
}

// Gives the closed lookup the values its SQL expects, read from the context at each opening; a
// change in the context reaches a lookup only when it is reopened.
void TDMPrincipal::preparaParametros(TConsulta c)
{
    db::RecordSet& r = Consulta(c);
    const TContextoSesion& s = *contexto_;
    const QString empresa = QStringLiteral("EMPRESA");
    switch (definicion(c).filtro) {
    case Filtro::Ninguno:
        break;
    case Filtro::Empresa:
    case Filtro::EmpresaActual:
        r.setParam(empresa, s.EmpresaCodigo());
        break;
    case Filtro::Clientes: {
        // Customers can belong to a different company from the current one, so this case uses its
        // own company code.
        r.setParam(empresa, s.EmpresaClientesEmpresa());
        const bool propios = s.ModoViajes == TModoSeguridadViajes::mvUsuario && !s.Puede(s.Empresa().EmpresaCliPermisoVerTodos);
        // A null user makes the SQL condition true for every row. With a user, say 12, only
        // customers that have 12 in USUARIO or USUARIOCOMPARTIDO are returned.
        r.setParam(QStringLiteral("USUARIO"), propios ? QVariant(s.Usuario) : QVariant());
        break;
    }
    case Filtro::VehiculosPropios:
        r.setParam(empresa, s.EmpresaCodigo());
        r.setParam(QStringLiteral("TRANSPORTISTA"), s.Empresa().EmpresaTransportistaPropietario);
        break;
    case Filtro::ArticulosProvAcre:
        r.setParam(empresa, s.EmpresaCodigo());
        // The mode picks by ESACREEDOR: 1 lists suppliers, 2 creditors, 3 both; another value
        // lists nothing. RefrescaProveedores and RefrescaAcreedores test the same numbers.
        r.setParam(QStringLiteral("MODO"), s.Empresa().EmpresaArticulosProvAcre);
        break;
    }
}

void TDMPrincipal::abre(TConsulta c)
{
    // While RefrescaTodo holds the counter above zero, the request is only noted: the view is not
    // read and ConsultaRefrescada is not emitted until the end.
    if (c == TConsulta::CliAcreProvTrans && aplazaCliAcreProvTrans_ > 0) {
        cliAcreProvTransPendiente_ = true;
        return;
    }
    if (!IBCTransportes.isOpen() || !lecturas_)
        throw EVelmora(QStringLiteral("No hay conexión con la base de datos."));
    db::RecordSet& r = Consulta(c);
    // Order matters from here: the set is closed, then given its parameters, then opened. If
    // opening throws, the lookup is left without its old rows and the signal is not sent.
    indices_[static_cast<size_t>(c)].clear();
    r.close();
    preparaParametros(c);
    r.open(*lecturas_);
    emit ConsultaRefrescada(c);
}

// Four lookups go through their own methods because the counterparts view, and for suppliers and
// creditors perhaps the articles lookup, has to follow them. The true opens customers and carriers
// even if they were closed.
void TDMPrincipal::Refresca(TConsulta c)
{
    switch (c) {
    case TConsulta::Clientes: RefrescaClientes(true); break;
    case TConsulta::Transportistas: RefrescaTransportistas(true); break;
    case TConsulta::Proveedores: RefrescaProveedores(); break;
    case TConsulta::Acreedores: RefrescaAcreedores(); break;
    default: abre(c); break;
    }
}

void TDMPrincipal::RefrescaClientes(bool PrimeraApertura)
{
    // With false, a lookup that has not been opened yet stays closed, so an event does not load
    // rows that nobody has asked for.
    if (!PrimeraApertura && !Consulta(TConsulta::Clientes).isOpen()) return;
    abre(TConsulta::Clientes);
    abre(TConsulta::CliAcreProvTrans);
}

void TDMPrincipal::RefrescaTransportistas(bool PrimeraApertura)
{
    if (!PrimeraApertura && !Consulta(TConsulta::Transportistas).isOpen()) return;
    abre(TConsulta::Transportistas);
    abre(TConsulta::CliAcreProvTrans);
}

void TDMPrincipal::RefrescaProveedores()
{
    abre(TConsulta::Proveedores);
    const int modo = contexto_->Empresa().EmpresaArticulosProvAcre;
    // The articles lookup holds suppliers in modes 1 and 3 only; in the others a change to them
    // cannot alter it, and the read is saved.
    if (modo == 1 || modo == 3) abre(TConsulta::ArticulosProvAcre);
    abre(TConsulta::CliAcreProvTrans);
}

void TDMPrincipal::RefrescaAcreedores()
{
    abre(TConsulta::Acreedores);
    const int modo = contexto_->Empresa().EmpresaArticulosProvAcre;
    // The counterpart of the test for suppliers: creditors appear in modes 2 and 3.
    if (modo == 2 || modo == 3) abre(TConsulta::ArticulosProvAcre);
    abre(TConsulta::CliAcreProvTrans);
}

// Reopens the lookups one after another. The first failure stops the rest, so those already done
// hold new rows and the later ones keep what they had.
void TDMPrincipal::RefrescaTodo(bool PrimeraApertura)
{
    // The counterparts view is read once at the end, not after each of the four kinds.
    ++aplazaCliAcreProvTrans_;
    try {
        RefrescaEmpresa();
        RefrescaEmpresas();
        RefrescaClientes(PrimeraApertura);
        RefrescaConductores();
        RefrescaTransportistas(PrimeraApertura);
        RefrescaDelegaciones();
        RefrescaTipoContenedores();
        RefrescaPoblaciones();
        RefrescaPaises();
        RefrescaMediosPago();
        RefrescaProveedores();
        RefrescaAcreedores();
        RefrescaExportadores();
        RefrescaIntermediarios();
        RefrescaNavieras();
        RefrescaCuentasBancos();
        RefrescaClientesGrupos();
        RefrescaFormasDePago();
        RefrescaVehiculos();
        RefrescaVehiculosPropios();
        RefrescaTipoDietas();
        RefrescaAlmacenes();
        RefrescaTipoHomologacion();
        RefrescaTipoReparacion();
        RefrescaTipoVehiculo();
        RefrescaTranspEstado();
        RefrescaRutas();
        RefrescaProvincias();
        RefrescaUsuarios();
        RefrescaTipoGasto();
        RefrescaTipoConcepto();
        RefrescaTipoImpuesto();
        RefrescaTipoIncrementoEspecial();
        RefrescaTiposDocumento();
        RefrescaTipoIncidencia();
    } catch (...) {
        // The counter has to go down on this path too, or the counterparts view would be postponed
        // for good. The noted request is dropped, not run.
        --aplazaCliAcreProvTrans_;
        cliAcreProvTransPendiente_ = false;
        throw;
    }
    // Lowered before the call to abre, which would otherwise postpone the view once more.
    --aplazaCliAcreProvTrans_;
    if (cliAcreProvTransPendiente_) {
        cliAcreProvTransPendiente_ = false;
        abre(TConsulta::CliAcreProvTrans);
    }
}

// Reopens the open lookups that read the table, each once; closed ones are left closed. "
// proveedores " becomes PROVEEDORES and reaches suppliers, creditors, the articles lookup and the
// counterparts view. It calls abre directly, since the definitions already name every lookup
// affected.
void TDMPrincipal::RefrescaTabla(const QString& tabla)
{
    const QString t = tabla.trimmed().toUpper();
    for (int i = 0; i < kNumConsultas; ++i) {
        const auto c = static_cast<TConsulta>(i);
        if (Consulta(c).isOpen() && definicion(c).tablas.contains(t)) abre(c);
    }
}

// ---- vehicles ----

int TDMPrincipal::VehiculoKm(int vehiculo)
{
    // Reads in a transaction of its own, so it gives the committed figure at the time of the call
    // and not that of the vehicles lookup.
    db::Transaction t(IBCTransportes, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT KILOMETROS FROM VEHICULOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), contexto_->EmpresaCodigo());
    q.bind(QStringLiteral("CODIGO"), vehiculo);
    q.execute();
    // A vehicle that does not exist in the current company gives 0, the same value that
    // FijaVehiculoKm refuses to write.
    return q.next() ? q.field(0).asInt() : 0;
}

// Zero as vehicle or as kilometres means there is nothing to record. The figure is written as
// given, without comparing it with the stored one, so a lower value replaces a higher one.
void TDMPrincipal::FijaVehiculoKm(int vehiculo, int kilometros)
{
    if (vehiculo == 0 || kilometros == 0) return;
    // Committed here on its own: a later rollback in the caller's transaction does not take the
    // figure back.
    db::Transaction t(IBCTransportes);
    db::Query q(t, QStringLiteral("UPDATE VEHICULOS SET KILOMETROS = :KILOMETROS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("KILOMETROS"), kilometros);
    q.bind(QStringLiteral("EMPRESA"), contexto_->EmpresaCodigo());
    q.bind(QStringLiteral("CODIGO"), vehiculo);
    q.execute();
    t.commit();
}

// ---- database context ----

namespace {

// Sets a Firebird context variable, which triggers and procedures can read with RDB$GET_CONTEXT.
// The casts give the parameters a type and also set the limits: 80 characters for the name and 255
// for the value.
void fijaContexto(db::Transaction& t, const QString& espacio, const QString& nombre, const QVariant& valor)
{
    db::Query q(t, QStringLiteral("SELECT RDB$SET_CONTEXT(CAST(:ESPACIO AS VARCHAR(31)), CAST(:NOMBRE AS VARCHAR(80)), "
                                  "CAST(:VALOR AS VARCHAR(255))) FROM RDB$DATABASE"));
    q.bind(QStringLiteral("ESPACIO"), espacio);
    q.bind(QStringLiteral("NOMBRE"), nombre);
    // Setting a variable to null removes it, which is different from storing an empty text.
    if (valor.isNull() || !valor.isValid()) q.bind(QStringLiteral("VALOR"), db::null);
    else q.bind(QStringLiteral("VALOR"), valor.toString());
    q.execute();
    // The function runs when the row is produced, so the row has to be fetched even though its
    // value is not used. RDB$DATABASE has a single row, so the variable is set once.
    q.next();
}

} // namespace

// The variable belongs to the transaction passed in and is seen only there. Neither commit nor
// rollback is done here; both stay with the caller, and the variable has to be set before the
// statements that depend on it.
void TDMPrincipal::SetContextUserTransaction(db::Transaction& transaccion, const QString& NombreVariable, const QVariant& Valor)
{
    fijaContexto(transaccion, QStringLiteral("USER_TRANSACTION"), NombreVariable, Valor);
}

// Session variables belong to the connection, so they outlast the commit of this short transaction
// but not a reconnection. They are copies: after a change of user or company they keep the old
// values until this is called again. Only IBCTransportes gets them.
void TDMPrincipal::SetDBContext()
{
    db::Transaction t(IBCTransportes);
    const TContextoSesion& s = *contexto_;
    fijaContexto(t, QStringLiteral("USER_SESSION"), QStringLiteral("NOMBREUSUARIO"), QString::number(s.Usuario));
    fijaContexto(t, QStringLiteral("USER_SESSION"), QStringLiteral("LOGBD"), s.Empresa().EmpresaLogBdPath);
    fijaContexto(t, QStringLiteral("USER_SESSION"), QStringLiteral("LOGMODE"), QString::number(s.Empresa().EmpresaLogMode));
    t.commit();
}

// ---- events ----

void TDMPrincipal::RegistraEventos()
{
    QString valor = QStringLiteral("0");
    try {
        if (ConfiguracionAbierta()) valor = LeeConfiguracion(QStringLiteral("Opciones"), QStringLiteral("EventosFirebird"), valor);
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Aviso, TextoExcepcion(e));
    }
    RegistraEventos(valor == QLatin1String("1"));
}

void TDMPrincipal::RegistraEventos(bool activados)
{
    // Does nothing when events are already registered, so it can be called again without doubling
    // them. After a reconnection Desconecta has released the old object, and a new one is made for
    // the new connection.
    if (!activados || eventosDescartados || eventos_ || !IBCTransportes.isOpen()) return;
    try {
        eventos_ = std::make_unique<db::Events>(IBCTransportes, QStringList{kCambioCliente, kCambioTransportista});
        connect(eventos_.get(), &db::Events::eventFired, this, [this](const QString& nombre, int) { alEvento(nombre); });
    } catch (const std::exception& e) {
        // A half-made registration is dropped and the flag is raised, so the warning is shown once
        // per process and reconnecting does not try again. The rest of the module works without
        // events.
        eventos_.reset();
        eventosDescartados = true;
        RegistraMensaje(NivelRegistro::Aviso, TextoExcepcion(e));
        MensajeAviso(QStringLiteral("No se ha podido conectar al sistema de eventos de la base de datos. Puede usar Velmora "
                                    "con normalidad, pero los refrescos inmediatos no funcionarán.\r\n\r\nRevise la "
                                    "configuración del cortafuegos del servidor para activar los eventos."),
                     true);
    }
}

// Adds the event to the pending set, where repeats of the same name merge, and restarts the timer.
// The clock runs from the first event of the burst.
void TDMPrincipal::alEvento(const QString& nombre)
{
    if (nombre != kCambioCliente && nombre != kCambioTransportista) return;
    if (eventosPendientes_.isEmpty()) primerEvento_.start();
    eventosPendientes_.insert(nombre);
    const qint64 pasado = primerEvento_.elapsed();
    // Waits the shorter of 100 ms and what is left of the 250. Events at 0, 90 and 180 ms give
    // waits of 100, 100 and 70, so the refresh comes at 250. Past the limit the difference is
    // negative and is raised to 0, which fires on the next turn of the event loop.
    temporizadorEventos_.start(static_cast<int>(std::max<qint64>(0, std::min<qint64>(kEsperaEventos, kEsperaMaximaEventos - pasado))));
}

void TDMPrincipal::procesaEventos()
{
    // The set is emptied before the work starts, so an event that arrives during the refresh opens
    // a new burst instead of being lost.
    const QSet<QString> pendientes = std::exchange(eventosPendientes_, {});
    try {
        if (pendientes.contains(kCambioCliente)) {
            // Refreshed before the signal, so that whoever listens finds the new rows; a lookup
            // never opened stays closed, but the signal is sent all the same.
            RefrescaClientes(false);
            emit CambioClientes();
        }
        if (pendientes.contains(kCambioTransportista)) {
            RefrescaTransportistas(false);
            emit CambioTransportistas();
        }
        // Sent once per burst, whichever of the two events came, or both.
        if (!pendientes.isEmpty()) emit CambioEstadoFacturacion();
    } catch (const std::exception& e) {
        // Runs from a timer, where no caller could catch the exception, so it ends here. It is
        // logged without a message, because the user did not ask for this refresh; the signals
        // still to be sent are skipped.
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("Refresco tras un evento de la base de datos: ") + TextoExcepcion(e));
    }
}
