#include "accounting/ContabilidadLocal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "accounting/EnlaceContable.h"
#include "base/Currency.h"
#include "platform/CarpetaMaquina.h"
#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Registro.h"
#include "db/DatabaseBuilder.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "ledgrid/GeneralConexion.h"
#include "platform/Recursos.h"
#include "platform/Registry.h"

namespace contabilidad {

namespace {

const QString kScript = QStringLiteral("share/velmora/schema/CONTABILIDAD.FDB.SQL");
const QString kClaveRegistro = QStringLiteral("SOFTWARE\\Quenvar\\Contabilidad\\BD");

using platform::CarpetaMaquina;

// A sub-account of the chart every fiscal year gets.
struct Subcuenta {
    const char* codigo;
    const char* descripcion;
    const char* utilidad; // VAT and surcharge kinds (IVAR, IVAS, REQR, REQS, OTRR, OTRS)
    const char* porcentaje;
};

// The chart of a transport company, as the Spanish chart of accounts names its accounts: sales of
// services by tax-operation group (705), purchases of fuel, tyres and parts by the same groups
// (602), the services it buys (622 to 629), the VAT and surcharge rates in force, the
// withholdings its customers make on its invoices (473) and those it makes on the invoices of
// professionals, landlords and carriers taxed by modules (4751), cash customers, disbursements
// paid for customers (440), cash, bank charges and the year's result. Counterparts (430, 400,
// 410) and banks (572) are made by the library as they are first posted, each under its link
// code; those the transport database already holds are made here with their names.
const Subcuenta kPlan[] = {
    {"705000000", "Prestaciones de servicios", nullptr, nullptr},
    {"705000001", "Prestaciones de servicios intracomunitarias", nullptr, nullptr},
    {"705000002", "Prestaciones de servicios exportación", nullptr, nullptr},
    {"705000003", "Prestaciones de servicios Canarias, Ceuta y Melilla", nullptr, nullptr},
    {"700000000", "Ventas de mercaderías", nullptr, nullptr},
    {"600000000", "Compras de mercaderías", nullptr, nullptr},
    {"602000000", "Compras de otros aprovisionamientos", nullptr, nullptr},
    {"602000001", "Compras intracomunitarias de otros aprovisionamientos", nullptr, nullptr},
    {"602000002", "Importaciones de otros aprovisionamientos", nullptr, nullptr},
    {"602000003", "Compras de otros aprovisionamientos Canarias, Ceuta y Melilla", nullptr, nullptr},
    {"606000000", "Descuentos sobre compras por pronto pago", nullptr, nullptr},
    {"622000000", "Reparaciones y conservación", nullptr, nullptr},
    {"623000000", "Servicios de profesionales independientes", nullptr, nullptr},
    {"624000000", "Transportes", nullptr, nullptr},
    {"625000000", "Primas de seguros", nullptr, nullptr},
    {"626000000", "Servicios bancarios y similares", nullptr, nullptr},
    {"629000000", "Otros servicios", nullptr, nullptr},
    {"669000000", "Otros gastos financieros", nullptr, nullptr},
    {"129000000", "Resultado del ejercicio", nullptr, nullptr},
    {"430999999", "Clientes de contado", nullptr, nullptr},
    {"440000001", "Deudores por suplidos", nullptr, nullptr},
    {"570000001", "Caja", nullptr, nullptr},
    {"473000000", "Hacienda Pública, retenciones y pagos a cuenta", nullptr, nullptr},
    {"475100000", "H.P. acreedora por retenciones practicadas (trabajo)", nullptr, nullptr},
    {"475100001", "H.P. acreedora por retenciones practicadas (alquileres)", nullptr, nullptr},
    {"475100002", "H.P. acreedora por retenciones practicadas (módulos)", nullptr, nullptr},
    {"475100003", "H.P. acreedora por retenciones practicadas (profesionales)", nullptr, nullptr},
    {"477000021", "IVA repercutido 21%", "IVAR", "21"},
    {"477000010", "IVA repercutido 10%", "IVAR", "10"},
    {"477000004", "IVA repercutido 4%", "IVAR", "4"},
    {"477000000", "IVA repercutido 0%", "IVAR", "0"},
    {"472000021", "IVA soportado 21%", "IVAS", "21"},
    {"472000010", "IVA soportado 10%", "IVAS", "10"},
    {"472000004", "IVA soportado 4%", "IVAS", "4"},
    {"472000000", "IVA soportado 0%", "IVAS", "0"},
    {"477500052", "Recargo de equivalencia repercutido 5,2%", "REQR", "5.2"},
    {"477500014", "Recargo de equivalencia repercutido 1,4%", "REQR", "1.4"},
    {"477500005", "Recargo de equivalencia repercutido 0,5%", "REQR", "0.5"},
    {"472500052", "Recargo de equivalencia soportado 5,2%", "REQS", "5.2"},
    {"472500014", "Recargo de equivalencia soportado 1,4%", "REQS", "1.4"},
    {"472500005", "Recargo de equivalencia soportado 0,5%", "REQS", "0.5"},
    {"477900000", "IVA repercutido otras operaciones 0%", "OTRR", "0"},
    {"472900000", "IVA soportado otras operaciones 0%", "OTRS", "0"},
};

// The sub-accounts of the accounting configuration, and the value an earlier program wrote where
// it named the wrong account (a withholding practised for one suffered, merchandise for fuel,
// a partners' account for disbursements): such a value, or none, is set to the chart's. The
// library posts the withholding of every issued invoice under the employees' kind, which no
// received invoice uses (employees send no invoices): it takes the withholdings suffered.
struct AjusteConfiguracion {
    const char* columna;
    const char* subcuenta;
    const char* anterior;
};
const AjusteConfiguracion kConfiguracion[] = {
    {"SUBCTAVENTASGEN", "705000000", nullptr},
    {"SUBCTAVENTASINT", "705000001", nullptr},
    {"SUBCTAVENTASEXP", "705000002", nullptr},
    {"SUBCTAVENTASCAN", "705000003", nullptr},
    {"SUBCTACOMPRASGEN", "602000000", "600000000"},
    {"SUBCTACOMPRASINT", "602000001", "600000001"},
    {"SUBCTACOMPRASEXP", "602000002", nullptr},
    {"SUBCTACOMPRASCAN", "602000003", nullptr},
    {"SUBCTACOMPRASDTOPP", "606000000", nullptr},
    {"SUBCTACLIENTECONTADO", "430999999", nullptr},
    {"SUBCTAGASTOSFINANCIEROS", "626000000", "669000000"},
    {"SUBCTASUPLIDOS", "440000001", "554000001"},
    {"SUBCTAPYG", "129000000", nullptr},
    {"SUBCTAIRPFTRABAJADORES", "473000000", "475100000"},
    {"SUBCTAIRPFALQUILERES", "475100001", nullptr},
    {"SUBCTAIRPFPROFESIONALES", "475100003", "473000001"},
    {"SUBCTAIRPFMODULOS", "475100002", nullptr},
};

// The first line of a link file this program writes: while it is there, the file is made again
// when what it says changes (the supplier prefix, the database's place).
const QString kMarcaEnlace = QStringLiteral(
    "; Fichero de enlace escrito por Velmora: se rehace al cargar la empresa mientras conserve esta línea.\n");

// The link file: the link back to the transport database on, so that the sub-accounts the library
// makes for customers (430), carriers and suppliers (400), creditors (410) and the company's bank
// accounts (57) take their names from it; and every posting kind's key, so an interrupted
// posting is repaired by finding its entry (docs/enlace-contable.md).
QString TextoEnlace(const QString& rutaTransportes, int empresa, int empresaClientes, qint64 primeraSubcta400Prov)
{
    const QString e = QString::number(empresa), ec = QString::number(empresaClientes);
    const QString datos = QStringLiteral("COALESCE(RAZONSOCIAL, NOMBRE) AS DESCRIPCION, NIF AS NIFCIF, DIRECCION AS DOMICILIO, "
                                         "LOCALIDAD AS POBLACION, CODPOSTAL AS CODIGOPOSTAL, PROVINCIA, TELEFONO");
    QString t = kMarcaEnlace;
    t += QStringLiteral("[Config]\nEnlace=1\n");
    t += QStringLiteral("[ConfigFIB]\nFichero=%1\nSQLDialect=3\n").arg(rutaTransportes);
    t += QStringLiteral("[SQLSubcuenta 430]\nSelect=SELECT CODIGO, %1 FROM CLIENTES WHERE EMPRESA = %2\nCodigoEnlace=CODIGO\n")
             .arg(datos, ec);
    t += QStringLiteral("[SQLSubcuenta 400]\nSelect=SELECT CODIGO AS ENLACE, %1 FROM TRANSPORTISTAS WHERE EMPRESA = %2 "
                        "UNION ALL SELECT CODIGO + %3 AS ENLACE, %1 FROM PROVEEDORES WHERE EMPRESA = %2 AND ESACREEDOR = 0\n"
                        "CodigoEnlace=ENLACE\n")
             .arg(datos, e).arg(primeraSubcta400Prov);
    t += QStringLiteral("[SQLSubcuenta 410]\nSelect=SELECT CODIGO, %1 FROM PROVEEDORES WHERE EMPRESA = %2 AND ESACREEDOR = 1\n"
                        "CodigoEnlace=CODIGO\n")
             .arg(datos, e);
    t += QStringLiteral("[SQLSubcuenta 57]\nSelect=SELECT CODIGO, ENTIDAD AS DESCRIPCION, LOCALIDAD AS POBLACION, PROVINCIA "
                        "FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = %1\nCodigoEnlace=CODIGO\n")
             .arg(e);
    t += QStringLiteral(
        "[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"
        "[SQLModificaAsiento FP]\nClave=Serie;Ano;Numero\n"
        "[SQLModificaAsiento FA]\nClave=Serie;Ano;Numero\n"
        "[SQLModificaAsiento CC]\nClave=FacSerie;FacAno;FacNumero;NumCobro\n"
        "[SQLModificaAsiento PP]\nClave=FacSerie;FacAno;FacNumero;NumPago\n"
        "[SQLModificaAsiento PA]\nClave=FacSerie;FacAno;FacNumero;NumPago\n"
        "[SQLModificaAsiento GA]\nClave=Codigo\n"
        "[SQLModificaAsiento TE]\nClave=Codigo\n"
        "[SQLModificaAsiento TE2]\nClave=Codigo\n"
        "[SQLModificaAsiento RE]\nClave=Codigo\n");
    return t;
}

QVariant escalar(db::Transaction& t, const QString& sql, const QVariantMap& p = {})
{
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    return q.next() ? q.field(0).asVariant() : QVariant();
}

void ejecuta(db::Transaction& t, const QString& sql, const QVariantMap& p = {})
{
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
}

QList<QVariantList> filas(db::Transaction& t, const QString& sql, const QVariantMap& p)
{
    QList<QVariantList> r;
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    while (q.next()) {
        QVariantList f;
        for (int i = 0; i < q.fieldCount(); ++i) f << q.field(i).asVariant();
        r << f;
    }
    return r;
}

void escribeFichero(const QString& ruta, const QString& texto)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto.toUtf8()) < 0)
        throw EVelmora(QStringLiteral("No se puede escribir %1: %2").arg(ruta, f.errorString()));
}

// The upgrade steps of the master script: its files numbered 100 and up, in order. The files
// below 100 make the ledger itself, which every accounting database has.
QList<QPair<QString, QString>> PasosActualizacion(const QString& script)
{
    static const QRegularExpression marca(QStringLiteral(R"(^/\* ---- ((\d+)_[^ ]+\.sql) ---- \*/$)"),
                                          QRegularExpression::MultilineOption);
    QList<QPair<QString, QString>> pasos;
    QRegularExpressionMatchIterator it = marca.globalMatch(script);
    QList<QRegularExpressionMatch> marcas;
    while (it.hasNext()) marcas << it.next();
    for (int i = 0; i < marcas.size(); ++i) {
        if (marcas[i].captured(2).toInt() < 100) continue;
        const qsizetype desde = marcas[i].capturedEnd();
        const qsizetype hasta = i + 1 < marcas.size() ? marcas[i + 1].capturedStart() : script.size();
        pasos << qMakePair(marcas[i].captured(1), script.mid(desde, hasta - desde));
    }
    return pasos;
}

// Whether the object a plain CREATE (or an ALTER TABLE ... ADD) would make is already there, so
// that a step laid before the record of steps existed is not made twice.
bool YaExiste(db::Connection& c, const QString& sentencia)
{
    static const QRegularExpression crea(
        QStringLiteral(R"(^\s*CREATE\s+(EXCEPTION|TABLE|TRIGGER|PROCEDURE|GENERATOR|SEQUENCE|VIEW|DOMAIN|(?:UNIQUE\s+)?(?:ASC\w*\s+|DESC\w*\s+)?INDEX)\s+("?)(\w+)\2)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anade(QStringLiteral(R"(^\s*ALTER\s+TABLE\s+(\w+)\s+ADD\s+(?!CONSTRAINT\b)(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString sql;
    QVariantMap p;
    if (const auto m = crea.match(sentencia); m.hasMatch()) {
        const QString tipo = m.captured(1).toUpper();
        p[QStringLiteral("N")] = m.captured(3).toUpper();
        if (tipo == u"EXCEPTION") sql = QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = :N");
        else if (tipo == u"TABLE" || tipo == u"VIEW") sql = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N");
        else if (tipo == u"TRIGGER") sql = QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :N");
        else if (tipo == u"PROCEDURE") sql = QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N");
        else if (tipo == u"GENERATOR" || tipo == u"SEQUENCE") sql = QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N");
        else if (tipo == u"DOMAIN") sql = QStringLiteral("SELECT 1 FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :N");
        else sql = QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N");
    } else if (const auto a = anade.match(sentencia); a.hasMatch()) {
        p[QStringLiteral("T")] = a.captured(1).toUpper();
        p[QStringLiteral("N")] = a.captured(2).toUpper();
        sql = QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :N");
    } else {
        return false;
    }
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const bool hay = escalar(t, sql, p).isValid();
    t.commit();
    return hay;
}

bool CodigoValido(const QString& codigo)
{
    return !codigo.trimmed().isEmpty() && !codigo.contains(u'/') && !codigo.contains(u'\\') && codigo != u"." && codigo != u"..";
}

// What the accounting company needs from the transport database.
struct DatosEmpresa {
    QString codigo, nombre, nif, domicilio, poblacion, cp, provincia;
    QSet<int> ejercicios;
    QStringList seriesVentas, seriesCompras;
    int empresa = 0, empresaClientes = 0;
    qint64 primeraSubcta400Prov = 0;
    // The company's bank accounts: (sub-account, name, link code).
    QList<std::tuple<QString, QString, QString>> bancos;
};

DatosEmpresa LeeEmpresa(db::Connection& c, int empresa)
{
    DatosEmpresa d;
    const TAjustesEmpresa a = LeeAjustesEmpresa(c, empresa);
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const QVariantMap e{{QStringLiteral("E"), empresa}};
    const auto fila = filas(t, QStringLiteral("SELECT ABREVIATURA, RAZONSOCIAL, CIF, DIRECCION, POBLACION, CP, PROVINCIA "
                                              "FROM EMPRESAS WHERE CODIGO = :E"), e);
    if (fila.isEmpty()) throw EVelmora(QStringLiteral("La empresa %1 no existe.").arg(empresa));
    const QVariantList& f = fila.first();
    d.codigo = f[0].toString().trimmed();
    d.nombre = f[1].toString().isEmpty() ? d.codigo : f[1].toString();
    d.nif = f[2].toString().left(12);
    d.domicilio = f[3].toString();
    d.poblacion = f[4].toString();
    d.cp = f[5].toString().left(5);
    d.provincia = f[6].toString().left(50);
    // Fiscal years: those of its invoices, payments and movements, and today's.
    d.ejercicios.insert(reloj::hoy().year());
    for (const char* sql : {"SELECT DISTINCT ANO FROM FACTURAS WHERE EMPRESA = :E",
                            "SELECT DISTINCT ANO FROM FACTURASAJENAS WHERE EMPRESA = :E",
                            "SELECT DISTINCT EXTRACT(YEAR FROM FECHAPAGO) FROM FACTURASAJENAS WHERE EMPRESA = :E AND FECHAPAGO IS NOT NULL",
                            "SELECT DISTINCT EXTRACT(YEAR FROM VENCIMIENTO) FROM COBRO WHERE EMPRESA = :E AND VENCIMIENTO IS NOT NULL",
                            "SELECT DISTINCT EXTRACT(YEAR FROM RECEPCION) FROM COBRO WHERE EMPRESA = :E AND RECEPCION IS NOT NULL",
                            "SELECT DISTINCT EXTRACT(YEAR FROM NEGOCIACION) FROM COBRO WHERE EMPRESA = :E AND NEGOCIACION IS NOT NULL",
                            "SELECT DISTINCT EXTRACT(YEAR FROM FECHACARGO) FROM REMESA WHERE EMPRESA = :E AND FECHACARGO IS NOT NULL"})
        for (const QVariantList& r : filas(t, QString::fromLatin1(sql), e))
            if (r[0].toInt() > 1900) d.ejercicios.insert(r[0].toInt());
    // Series: the company's own and those its invoices carry.
    QSet<QString> ventas, compras;
    for (const QString& s : {a.EmpresaSerieTransporte, a.EmpresaSerieTransporteRectificativa, a.EmpresaSerieTransitario,
                             a.EmpresaSerieTransitarioRectificativa, a.EmpresaSerieDuas, a.EmpresaSerieDuasRectificativa,
                             a.EmpresaSerieFacturaSimplificada})
        if (!s.trimmed().isEmpty()) ventas.insert(s.trimmed());
    for (const QString& s : {a.EmpresaSerieFacturaAjena, a.EmpresaSerieGastoSinFactura})
        if (!s.trimmed().isEmpty()) compras.insert(s.trimmed());
    for (const QVariantList& r : filas(t, QStringLiteral("SELECT DISTINCT SERIE FROM FACTURAS WHERE EMPRESA = :E"), e))
        if (!r[0].toString().trimmed().isEmpty()) ventas.insert(r[0].toString().trimmed());
    for (const QVariantList& r : filas(t, QStringLiteral("SELECT DISTINCT SERIE FROM FACTURASAJENAS WHERE EMPRESA = :E"), e))
        if (!r[0].toString().trimmed().isEmpty()) compras.insert(r[0].toString().trimmed());
    d.seriesVentas = QStringList(ventas.begin(), ventas.end());
    d.seriesCompras = QStringList(compras.begin(), compras.end());
    d.seriesVentas.sort();
    d.seriesCompras.sort();
    d.empresa = empresa;
    d.empresaClientes = a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : empresa;
    d.primeraSubcta400Prov = escalar(t, QStringLiteral("SELECT CONTAPRIMERASUBCTA400PROV FROM EMPRESAS WHERE CODIGO = :E"), e)
                                 .toString().trimmed().toLongLong();
    // The company's bank accounts with the sub-account each names (the counterparts' are made by
    // the library as they are first posted, named from the transport database).
    for (const QVariantList& r : filas(t, QStringLiteral("SELECT SUBCUENTACONTABLE, ENTIDAD, CODIGO FROM CUENTASBANCOSEMPRESA "
                                                        "WHERE EMPRESA = :E AND SUBCUENTACONTABLE IS NOT NULL ORDER BY CODIGO"), e))
        d.bancos << std::make_tuple(r[0].toString().trimmed(), r[1].toString(), r[2].toString());
    t.commit();
    return d;
}

} // namespace

TContabilidadLocal ContabilidadLocal(const QString& rutaTransportes)
{
    const QDir d = QFileInfo(rutaTransportes).absoluteDir();
    return {d.filePath(QStringLiteral("CONTABILIDAD.FDB")), d.filePath(QStringLiteral("Contabilidad"))};
}

bool ConfiguracionMaquina()
{
    const QDir m(CarpetaMaquina());
    if (QFileInfo::exists(m.filePath(QStringLiteral("Abacor.ini")))) return true;
    const QString hive = m.filePath(QStringLiteral("registry.json"));
    if (!QFileInfo::exists(hive)) return false;
    return platform::Registry(hive).keyExists(kClaveRegistro);
}

QString CarpetaConfiguracion(const db::ConnectionParams& transportes)
{
    if (!transportes.server.isEmpty() || transportes.path.isEmpty() || ConfiguracionMaquina()) return QString();
    const QString local = ContabilidadLocal(transportes.path).carpeta;
    return QFileInfo::exists(QDir(local).filePath(QStringLiteral("Abacor.ini"))) ? local : QString();
}

QString ScriptMaestroContabilidad()
{
    const QString env = qEnvironmentVariable("VELMORA_SCHEMA_CONTABILIDAD");
    if (!env.isEmpty()) return env;
    const QString ruta = platform::RutaRecurso(kScript);
    if (ruta.isEmpty())
        throw EVelmora(platform::TextoRecursoAusente(QStringLiteral("el script maestro de la base de datos contable"), kScript));
    return ruta;
}

QStringList ActualizaContabilidad(db::Connection& c, const QString& script)
{
    QFile f(script);
    if (!f.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("No se puede leer el script maestro de la base de datos contable %1: %2").arg(script, f.errorString()));
    const QList<QPair<QString, QString>> pasos = PasosActualizacion(QString::fromUtf8(f.readAll()));
    const QString registro = QStringLiteral("CREATE TABLE ACTUALIZACIONESCONTABILIDAD");
    if (!YaExiste(c, registro)) {
        try {
            c.executeImmediate(registro + QStringLiteral(" (FICHERO VARCHAR(100) NOT NULL, "
                                                         "CONSTRAINT PK_ACTUALIZACIONESCONTABILIDAD PRIMARY KEY (FICHERO))"));
        } catch (const std::exception&) {
            if (!YaExiste(c, registro)) throw; // else another program made it meanwhile
        }
    }
    auto hechos = [&] {
        QSet<QString> r;
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        for (const QVariantList& f : filas(t, QStringLiteral("SELECT FICHERO FROM ACTUALIZACIONESCONTABILIDAD"), {}))
            r.insert(f[0].toString());
        t.commit();
        return r;
    };
    const QSet<QString> antes = hechos();
    QStringList aplicados;
    for (const auto& [fichero, texto] : pasos) {
        if (antes.contains(fichero)) continue;
        try {
            // A step cut short is finished next time: what it made is there and is skipped.
            db::ScriptRunner::run(c, texto, {}, [&](const QString& sentencia) { return !YaExiste(c, sentencia); });
            db::Transaction t(c);
            ejecuta(t, QStringLiteral("INSERT INTO ACTUALIZACIONESCONTABILIDAD (FICHERO) VALUES (:F)"), {{QStringLiteral("F"), fichero}});
            t.commit();
        } catch (const std::exception&) {
            // Another program opening the same database at the same time applied it.
            if (!hechos().contains(fichero)) throw;
            continue;
        }
        aplicados << fichero;
    }
    return aplicados;
}

std::optional<db::ConnectionParams> ContabilidadConfigurada(const QString& carpeta)
{
    const QDir d(carpeta.isEmpty() ? CarpetaMaquina() : carpeta);
    const QString hive = d.filePath(QStringLiteral("registry.json"));
    if (!QFileInfo::exists(d.filePath(QStringLiteral("Abacor.ini")))
        && (!QFileInfo::exists(hive) || !platform::Registry(hive).keyExists(kClaveRegistro)))
        return std::nullopt; // no settings: the library opens nothing either
    // The settings are read as the library reads them (defaults, enciphered values), from the
    // folder it is handed (empty: its own default, the machine's folder).
    ::EstableceCarpetaConfiguracion(carpeta);
    return LeeConfiguracionAcceso().parametros();
}

QString NombreBaseContable(const db::ConnectionParams& p)
{
    return p.server.isEmpty() ? p.path : p.server + QLatin1Char(':') + p.path;
}

namespace {

// Opens the accounting database, or says which one could not be opened.
void abreContabilidad(db::Connection& c, const db::ConnectionParams& p)
{
    try {
        c.open(p);
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("No se puede abrir la base de datos contable %1: %2").arg(NombreBaseContable(p), TextoExcepcion(e)));
    }
}

} // namespace

bool EsContabilidadPropia(const db::ConnectionParams& p)
{
    db::Connection c;
    abreContabilidad(c, p);
    const bool propia = YaExiste(c, QStringLiteral("CREATE TABLE ACTUALIZACIONESCONTABILIDAD"));
    c.close();
    return propia;
}

TActualizacionContabilidad ActualizaContabilidadConfigurada(const QString& carpeta, const QString& script, const QString& alDia)
{
    TActualizacionContabilidad r;
    const std::optional<db::ConnectionParams> configurada = ContabilidadConfigurada(carpeta);
    if (!configurada) return r;
    const db::ConnectionParams& p = *configurada;
    r.base = NombreBaseContable(p);
    if (p.server.isEmpty() && !alDia.isEmpty() && QFileInfo(p.path).absoluteFilePath() == QFileInfo(alDia).absoluteFilePath()) {
        r.propia = true;
        return r;
    }
    db::Connection c;
    abreContabilidad(c, p);
    // Only a database this program made or brought up before keeps the record of its steps;
    // another program's accounting database is not changed.
    r.propia = YaExiste(c, QStringLiteral("CREATE TABLE ACTUALIZACIONESCONTABILIDAD"));
    if (r.propia) r.pasos = ActualizaContabilidad(c, script);
    c.close();
    return r;
}

QStringList PreparaContabilidadLocal(db::Connection& transportes, const QString& rutaTransportes, int empresa)
{
    QStringList hecho;
    const TContabilidadLocal local = ContabilidadLocal(rutaTransportes);
    const DatosEmpresa d = LeeEmpresa(transportes, empresa);
    if (!CodigoValido(d.codigo))
        throw EVelmora(QStringLiteral("La empresa %1 no tiene abreviatura (el código de la empresa en la contabilidad).").arg(empresa));

    db::ConnectionParams p;
    p.path = local.fichero;
    bool creada = false;
    if (!QFileInfo::exists(p.path)) {
        const QString script = ScriptMaestroContabilidad();
        if (db::buildDatabase(p, [&](db::Connection& c) { db::ScriptRunner::runFile(c, script); })) {
            hecho << QStringLiteral("Creada la base de datos contable %1").arg(p.path);
            creada = true;
        }
    }
    const QString abacor = QDir(local.carpeta).filePath(QStringLiteral("Abacor.ini"));
    if (!QFileInfo::exists(abacor)) {
        escribeFichero(abacor, QStringLiteral("[Ficheros]\nServidor=\nFichero=%1\nUsuario=SYSDBA\n").arg(p.path));
        hecho << QStringLiteral("Creada la configuración de la contabilidad %1").arg(abacor);
    }
    const QString enlace = QDir(local.carpeta).filePath(d.codigo + QStringLiteral(".ini"));
    {
        const QString ruta = QFileInfo(rutaTransportes).absoluteFilePath();
        const QString texto = TextoEnlace(ruta, d.empresa, d.empresaClientes, d.primeraSubcta400Prov);
        if (!QFileInfo::exists(enlace)) {
            escribeFichero(enlace, texto);
            hecho << QStringLiteral("Creado el fichero de enlace %1").arg(enlace);
        } else {
            // This program's own file follows the company's settings: one with its first line, or
            // one an earlier program wrote (this text but for that line and the supplier prefix).
            // One edited by hand is left alone.
            QFile f(enlace);
            const QString actual = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            f.close();
            static const QRegularExpression prefijo(QStringLiteral("CODIGO \\+ -?\\d+ AS ENLACE"));
            QString anterior = actual;
            anterior.replace(prefijo, QStringLiteral("CODIGO + %1 AS ENLACE").arg(d.primeraSubcta400Prov));
            const bool propio = actual.startsWith(kMarcaEnlace) || anterior == texto.mid(kMarcaEnlace.size());
            if (propio && actual != texto) {
                escribeFichero(enlace, texto);
                hecho << QStringLiteral("Actualizado el fichero de enlace %1").arg(enlace);
            }
        }
    }

    db::Connection c;
    c.open(p);
    // An accounting database made by an earlier program gets the steps it lacks.
    for (const QString& paso : ActualizaContabilidad(c, ScriptMaestroContabilidad()))
        if (!creada) hecho << QStringLiteral("Actualizada la base de datos contable %1 con %2").arg(p.path, paso);
    db::Transaction t(c);
    const QVariantMap emp{{QStringLiteral("E"), d.codigo}};
    if (escalar(t, QStringLiteral("SELECT COUNT(*) FROM EMPRESAS WHERE CODEMPRESA = :E"), emp).toInt() == 0) {
        ejecuta(t, QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRECOMERCIAL, NOMBRE, NIFCIF, DOMICILIO, POBLACION, "
                                  "CODIGOPOSTAL, PROVINCIA) VALUES (:E, :NC, :N, :NIF, :D, :P, :CP, :PR)"),
                {{QStringLiteral("E"), d.codigo}, {QStringLiteral("NC"), d.codigo}, {QStringLiteral("N"), d.nombre},
                 {QStringLiteral("NIF"), d.nif}, {QStringLiteral("D"), d.domicilio}, {QStringLiteral("P"), d.poblacion},
                 {QStringLiteral("CP"), d.cp}, {QStringLiteral("PR"), d.provincia}});
        hecho << QStringLiteral("Creada la empresa contable %1").arg(d.codigo);
    }
    if (escalar(t, QStringLiteral("SELECT COUNT(*) FROM CONFIGURACION WHERE CODEMPRESA = :E"), emp).toInt() == 0)
        ejecuta(t, QStringLiteral("INSERT INTO CONFIGURACION (CODEMPRESA, TIPOASIENTO, NIVELDESGLOSE, DECIMALES, TIPOOPIVAR, TIPOOPIVAS, "
                                  "TIPOOPREQR, TIPOOPREQS) VALUES (:E, 'Clásico', 9, 2, 'GEN', 'GEN', 'GEN', 'GEN')"),
                emp);
    // Each sub-account of the configuration from the chart (the column names are this table's).
    for (const AjusteConfiguracion& a : kConfiguracion) {
        const QString col = QString::fromLatin1(a.columna);
        ejecuta(t, QStringLiteral("UPDATE CONFIGURACION SET %1 = :S WHERE CODEMPRESA = :E AND (%1 IS NULL OR %1 = :A)").arg(col),
                {{QStringLiteral("E"), d.codigo}, {QStringLiteral("S"), QString::fromLatin1(a.subcuenta)},
                 {QStringLiteral("A"), a.anterior ? QVariant(QString::fromLatin1(a.anterior)) : QVariant(QString())}});
    }
    for (const QString& s : d.seriesVentas)
        if (escalar(t, QStringLiteral("SELECT COUNT(*) FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = :E AND SERIE = :S"),
                    {{QStringLiteral("E"), d.codigo}, {QStringLiteral("S"), s}}).toInt() == 0)
            ejecuta(t, QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES (:E, :S, '705000000')"),
                    {{QStringLiteral("E"), d.codigo}, {QStringLiteral("S"), s}});
    for (const QString& s : d.seriesCompras)
        if (escalar(t, QStringLiteral("SELECT COUNT(*) FROM CONFIGSERIESCOMPRAS WHERE CODEMPRESA = :E AND SERIE = :S"),
                    {{QStringLiteral("E"), d.codigo}, {QStringLiteral("S"), s}}).toInt() == 0)
            ejecuta(t, QStringLiteral("INSERT INTO CONFIGSERIESCOMPRAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES (:E, :S, '624000000')"),
                    {{QStringLiteral("E"), d.codigo}, {QStringLiteral("S"), s}});

    QList<int> ejercicios(d.ejercicios.begin(), d.ejercicios.end());
    std::sort(ejercicios.begin(), ejercicios.end());
    for (int ano : ejercicios) {
        const QVariantMap ej{{QStringLiteral("E"), d.codigo}, {QStringLiteral("A"), ano}};
        const bool nuevo = escalar(t, QStringLiteral("SELECT COUNT(*) FROM EJERCICIOS WHERE CODEMPRESA = :E AND EJERCICIO = :A"), ej).toInt() == 0;
        // The year brings the accounts of the standard chart (CREAR_PLAN_CUENTAS).
        if (nuevo) ejecuta(t, QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES (:E, :A, 0, 9)"), ej);
        QSet<QString> hechas;
        for (const QVariantList& r : filas(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :E AND EJERCICIO = :A"), ej))
            hechas.insert(r[0].toString().trimmed());
        db::Query s(t, QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE, UTILIDAD, "
                                      "CALCPORCENTAJE, PORCENTAJE) VALUES (:E, :A, :C, :D, :L, :U, :K, :P)"));
        // The sub-accounts of the chart and the company's banks it lacks (an earlier program's year
        // gets those the configuration now names).
        auto inserta = [&](const QString& codigo, const QString& descripcion, const QVariant& enlace, const char* utilidad,
                           const char* porcentaje) {
            if (hechas.contains(codigo)) return;
            hechas.insert(codigo);
            s.bindVariant(QStringLiteral("E"), d.codigo).bindVariant(QStringLiteral("A"), ano).bindVariant(QStringLiteral("C"), codigo)
                .bindVariant(QStringLiteral("D"), descripcion.left(250)).bindVariant(QStringLiteral("L"), enlace)
                .bindVariant(QStringLiteral("U"), utilidad ? QVariant(QString::fromLatin1(utilidad)) : QVariant())
                .bindVariant(QStringLiteral("K"), utilidad ? 1 : 0)
                .bindVariant(QStringLiteral("P"), QVariant::fromValue(*Currency::parse(porcentaje ? porcentaje : "0")));
            s.execute();
        };
        for (const Subcuenta& sc : kPlan)
            inserta(QString::fromLatin1(sc.codigo), QString::fromUtf8(sc.descripcion), QVariant(), sc.utilidad, sc.porcentaje);
        for (const auto& [codigo, nombre, enlaceBanco] : d.bancos)
            if (codigo.size() == 9)
                inserta(codigo, nombre.isEmpty() ? QStringLiteral("Banco %1").arg(enlaceBanco) : nombre, enlaceBanco, nullptr, nullptr);
        if (nuevo) hecho << QStringLiteral("Creado el ejercicio %1 de la empresa contable %2").arg(ano).arg(d.codigo);
    }
    t.commit();
    c.close();
    return hecho;
}

void PreparaContabilidadSesion(TContextoSesion& sesion)
{
    const db::ConnectionParams p = sesion.Conexion().params();
    QString localAlDia; // the local accounting database, once brought up here
    try {
        const bool porDefecto = p.server.isEmpty()
            && QDir::cleanPath(QFileInfo(p.path).absolutePath()) == QDir::cleanPath(RutaBDPorDefecto());
        if (porDefecto && !ConfiguracionMaquina()) {
            for (const QString& h : PreparaContabilidadLocal(sesion.Conexion(), p.path, sesion.EmpresaCodigo()))
                RegistraMensaje(NivelRegistro::Info, h);
            localAlDia = ContabilidadLocal(p.path).fichero;
        }
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se ha podido preparar la contabilidad local: ") + TextoExcepcion(e));
    }
    TLedgrid::EstableceCarpetaConfiguracion(CarpetaConfiguracion(p));
    // The accounting database the library posts to, as its settings name it (the office's own
    // on a machine that holds them), brought up to the master script when it is this program's.
    try {
        const TActualizacionContabilidad a = ActualizaContabilidadConfigurada(TLedgrid::CarpetaConfiguracion(), ScriptMaestroContabilidad(), localAlDia);
        if (!a.base.isEmpty() && !a.propia)
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("La base de datos contable %1 no la ha creado este programa: "
                                                                 "no se actualiza.").arg(a.base));
        for (const QString& paso : a.pasos)
            RegistraMensaje(NivelRegistro::Info, QStringLiteral("Actualizada la base de datos contable %1 con %2").arg(a.base, paso));
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se ha podido actualizar la base de datos contable: ") + TextoExcepcion(e));
    }
    if (!TLedgrid().Instalado())
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("Error cargando DLL de enlace contable: %1").arg(TLedgrid::Ruta()));
}

} // namespace contabilidad
