/*
 * Copies the documents of an outside Ormel database, for a range of dates, into our invoices and
 * customers. TDMImportarOrmel holds the outside connection and reads company, documents, lines and
 * customers, each in a short transaction of its own; Conecta has to succeed before any of them.
 * TImportacionOrmel finds the company by its tax number, lists its documents, asks the user and
 * refuses numbers that would collide. It then writes document by document through one TDMFacturas.
 * All the writes share that module's transaction, committed once at the end, so one failure undoes
 * the run.
 */
#include "sales/ImportacionFacturas.h"

#include <QLocale>
#include <QMap>
#include <QSet>

#include "base/Excepciones.h"
#include "base/Windows1252.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "platform/SecretStore.h"
#include "sales/DModFacturas.h"

using namespace Qt::StringLiterals;

namespace sales {

// Server and path are trimmed, but the user is taken exactly as configured. An empty path is left
// for Conecta to report.
db::ConnectionParams ParametrosOrmel(const TContextoSesion& sesion)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    db::ConnectionParams p;
    p.server = e.EmpresaOrmelServidor.trimmed();
    p.path = e.EmpresaOrmelFichero.trimmed();
    p.user = e.EmpresaOrmelUsuario;
    // In Firebird's dialect 3 a DATE has no time of day and TIMESTAMP is a type apart, which is
    // why Documentos casts its dates to one common type.
    p.dialect = 3;
    const QString nombre = TDMEmpresa::NombreClave(u"ORMELPASSWORD"_s);
    // The setting holds the password in protected form, and the store gives it back under the name
    // above. An empty setting stays empty without asking the store. Revealing may fail, so Conecta
    // calls this inside its try block.
    p.password = e.EmpresaOrmelPassword.isEmpty() ? QString() : platform::SecretStore::forMachine().reveal(e.EmpresaOrmelPassword, nombre);
    return p;
}

// Uses the outside series in full, so that messages show the number as Ormel has it, for example
// "2024/TA1/15". The key under which the invoice is saved uses SerieFactura instead.
QString TDocumentoOrmel::Etiqueta() const { return u"%1/%2/%3"_s.arg(ejercicio).arg(serie).arg(numero); }

// Ormel keeps the rate as a fraction and our lines as a percentage: 0.21 gives 21.00. The rounding
// also removes binary residue, as in 0.07 * 100, which is slightly more than 7 in a double.
Currency TipoIvaLinea(double fraccion) { return Currency::fromDouble(fraccion * 100).rounded(2, Currency::Rounding::HalfAwayFromZero); }

// The map is ordered by its folded key, so the result is alphabetical and not in the order of the
// lines: "Tornillo", "arandela" and "TORNILLO" give "arandela / Tornillo".
QString DescripcionOperacion(const QStringList& textos)
{
    QMap<QString, QString> unicos;   // by the case-folded text, the first spelling seen
    for (const QString& t : textos)
        if (!unicos.contains(t.toCaseFolded())) unicos.insert(t.toCaseFolded(), t);
    return QStringList(unicos.values()).join(u" / "_s);
}

// ISO 3166 three-letter codes with their two-letter ones ("ESPES").
const char* const kPaises =
    "AFGAF AGOAO ALBAL ANDAD AREAE ARGAR ARMAM ATGAG AUSAU AUTAT AZEAZ BDIBI BELBE BENBJ BFABF BGDBD "
    "BGRBG BHRBH BHSBS BIHBA BLRBY BLZBZ BOLBO BRABR BRBBB BTNBT BWABW CAFCF CANCA CHECH CHLCL CHNCN "
    "CIVCI CMRCM CODCD COGCG COLCO CPVCV CRICR CUBCU CYPCY CZECZ DEUDE DJIDJ DMADM DNKDK DOMDO DZADZ "
    "ECUEC EGYEG ERIER ESPES ESTEE ETHET FINFI FJIFJ FRAFR FROFO GABGA GBRGB GEOGE GHAGH GIBGI GINGN "
    "GMBGM GNBGW GNQGQ GRCGR GRDGD GRLGL GTMGT GUYGY HKGHK HNDHN HRVHR HTIHT HUNHU IDNID INDIN IRLIE "
    "IRNIR IRQIQ ISLIS ISRIL ITAIT JAMJM JORJO JPNJP KAZKZ KENKE KGZKG KHMKH KORKR KWTKW LAOLA LBNLB "
    "LBRLR LBYLY LIELI LKALK LSOLS LTULT LUXLU LVALV MACMO MARMA MCOMC MDAMD MDGMG MDVMV MEXMX MKDMK "
    "MLIML MLTMT MMRMM MNEME MNGMN MOZMZ MRTMR MUSMU MWIMW MYSMY NAMNA NERNE NGANG NICNI NLDNL NORNO "
    "NPLNP NZLNZ OMNOM PAKPK PANPA PERPE PHLPH POLPL PRIPR PRTPT PRYPY QATQA ROURO RUSRU RWARW SAUSA "
    "SDNSD SENSN SGPSG SLESL SLVSV SMRSM SOMSO SRBRS SURSR SVKSK SVNSI SWESE SYCSC SYRSY TCDTD TGOTG "
    "THATH TJKTJ TKMTM TTOTT TUNTN TURTR TWNTW TZATZ UGAUG UKRUA URYUY USAUS UZBUZ VATVA VENVE VNMVN "
    "YEMYE ZAFZA ZMBZM ZWEZW ";

// Accepts two-letter and three-letter codes in any case, with blanks around them. Whatever it does
// not recognise gives an empty text, which the new customer stores as a null country.
QString PaisDosLetras(const QString& codigo)
{
    const QString c = codigo.trimmed().toUpper();
    // QLocale answers AnyTerritory for a code it does not know, so two arbitrary letters are not
    // passed on as a country.
    if (c.size() == 2) return QLocale::codeToTerritory(c) == QLocale::AnyTerritory ? QString() : c;
    if (c.size() != 3) return {};
    const QString tabla = QString::fromLatin1(kPaises);
    // Each entry takes six characters: three letters, two letters and a blank. Stepping by six
    // compares only at the start of an entry, so letters that straddle two entries cannot match.
    // "ESP" finds "ESPES" and returns "ES".
    for (qsizetype i = 0; i + 5 <= tabla.size(); i += 6)
        if (QStringView(tabla).mid(i, 3) == c) return tabla.mid(i + 3, 2);
    return {};
}

// ---------------------------------------------------------------- the outside database

namespace {
// Texts of the outside database are of character set NONE and hold Windows-1252 bytes: they are
// read as octets and decoded here.
QString texto(const db::Query& q, const char* campo)
{
    // Works only on columns selected through octetos, which deliver the raw bytes that the
    // decoding expects.
    return windows1252::decode(q.field(QString::fromLatin1(campo)).asBytes()).trimmed();
}
// The cast stops the server from converting the text between character sets. The length has to
// cover the longest stored value, since Firebird raises an error when a cast would cut off text.
QString octetos(const char* expresion, int longitud)
{
    return u"CAST(%1 AS VARCHAR(%2) CHARACTER SET OCTETS)"_s.arg(QString::fromLatin1(expresion)).arg(longitud);
}
} // namespace

TDMImportarOrmel::TDMImportarOrmel(TContextoSesion& sesion) : sesion_(&sesion) {}
TDMImportarOrmel::~TDMImportarOrmel() = default;

bool TDMImportarOrmel::Conectado() const { return conexion_.isOpen(); }

bool TDMImportarOrmel::Conecta()
{
    // Any earlier connection is closed first, so a new attempt uses the settings as they are now
    // and a failed one leaves nothing open.
    conexion_.close();
    QString motivo;
    try {
        const db::ConnectionParams p = ParametrosOrmel(*sesion_);
        // Without a database named there is nothing to open: said so, not the engine's text.
        if (p.path.isEmpty()) {
            MensajeAviso(kOrmelSinConfigurar, true);
            return false;
        }
        try {
            conexion_.open(p);
            return true;
        } catch (const db::Error& e) {
            constexpr int kErrorApertura = 335544344; // I/O error during "open"
            // Named as Firebird writes a remote database, server and path joined by a colon, or
            // the path alone when no server is set.
            const QString base = p.server.isEmpty() ? p.path : p.server + u':' + p.path;
            motivo = e.hasCode(kErrorApertura)
                ? u"No se puede abrir la base de datos %1: el fichero no existe o no se puede leer."_s.arg(base)
                : TextoErrorBaseDatos(e);
        }
    } catch (const std::exception& e) {
        // Catches what fails outside the opening itself, such as revealing the password. Errors of
        // the engine have already been turned into a text by the inner handler.
        motivo = QString::fromUtf8(e.what());
    }
    MensajeError(u"Ha ocurrido un error conectando con el servidor BD (IBO):\r\n"_s + motivo, true);
    return false;
}

// Gives the outside id of the active company with this NIF. If several share it, the lowest id is
// taken; if none has it, the result is empty and Importa stops there.
std::optional<qint64> TDMImportarOrmel::Empresa(const QString& nif)
{
    db::Transaction t(conexion_, db::Isolation::ReadCommitted);
    // The column is compared as bytes, so a NIF written with other case or punctuation does not
    // match. Only the blanks around the value searched for are removed.
    db::Query q(t, u"SELECT IDEMPRESA FROM EMPRESAS WHERE %1 = :IN_TITULARNIF AND ACTIVA = 1 ORDER BY IDEMPRESA"_s.arg(octetos("NIF", 100)));
    q.bind(u"IN_TITULARNIF"_s, nif.trimmed());
    q.execute();
    std::optional<qint64> id;
    if (q.next()) id = q.field(0).asInt64();
    q.close();
    t.commit();
    return id;
}

QList<TDocumentoOrmel> TDMImportarOrmel::Documentos(qint64 idEmpresa, const QDate& desde, const QDate& hasta)
{
    // Template for the two kinds of invoice: %1 is our type number and %5 the kind of series in
    // Ormel, where a null kind counts as 5. Type 1 takes series of kind 5 and type 3 those of kind
    // 6. The id is multiplied by 100 and the type added, so an invoice 37 (3701) and a sale 37
    // (3702) stay apart.
    const QString facturas = u"SELECT F.IDFACTURA * 100 + %1 AS ID, F.IDFACTURA, %1 AS TIPO, CAST(F.FECHA AS TIMESTAMP) AS FECHA, "
                             "F.IDEJERCICIO, %2 AS SERIE, F.NUMFACTURA, F.IDCLIENTE, %3 AS NIF, %4 AS NOMBRE, "
                             "(SELECT T.IMPORTEFRA FROM TOTALFACTURA(F.IDFACTURA) T) AS IMPORTEFRA "
                             "FROM FACTURAS F JOIN SERIESFACTURA S ON F.IDCONTADOR = S.IDCONTADOR "
                             "LEFT JOIN CLIENTES C ON C.IDCLIENTE = F.IDCLIENTE "
                             "WHERE S.IDEMPRESA = :IDEMPRESA AND COALESCE(S.TIPO, 5) = %5 AND F.FECHA BETWEEN :FECHADESDE AND :FECHAHASTA"_s;
    const QString serie = octetos("S.SERIE", 20), nif = octetos("C.NIF", 100), nombre = octetos("C.NOMBRE", 250);
    // Sales notes enter as type 2 between the two kinds of invoice. In a union the first SELECT
    // names the columns, so this part must list its own in the same order. ORDER BY goes by
    // position: fiscal year, series, number and then type.
    const QString sql =
        facturas.arg(1).arg(serie, nif, nombre).arg(5) + u" UNION ALL "_s +
        u"SELECT V.IDVENTA * 100 + 2, V.IDVENTA, 2, CAST(V.FECHAHORA AS TIMESTAMP), V.IDEJERCICIO, %1, V.NUMALBARAN, V.IDCLIENTE, "
        "%2, %3, (SELECT T.IMPORTE FROM TOTALVENTA(V.IDVENTA) T) "
        "FROM VENTAS V JOIN SERIESALBARAN S ON V.IDSERIEALBARAN = S.IDCONTADOR "
        "LEFT JOIN CLIENTES C ON C.IDCLIENTE = V.IDCLIENTE "
        "WHERE S.IDEMPRESA = :IDEMPRESA AND COALESCE(S.TIPO, 5) = 8 AND V.FECHA BETWEEN :FECHADESDE AND :FECHAHASTA"_s.arg(serie, nif, nombre) +
        u" UNION ALL "_s + facturas.arg(3).arg(serie, nif, nombre).arg(6) + u" ORDER BY 5, 6, 7, 3"_s;
    db::Transaction t(conexion_, db::Isolation::Snapshot);
    db::Query q(t, sql);
    q.bind(u"IDEMPRESA"_s, idEmpresa).bind(u"FECHADESDE"_s, desde).bind(u"FECHAHASTA"_s, hasta);
    q.execute();
    QList<TDocumentoOrmel> lista;
    while (q.next()) {
        TDocumentoOrmel d;
        d.id = q.field(u"ID"_s).asInt64();
        // For type 2 this holds the id of the sale and not of an invoice; Lineas chooses its
        // filter accordingly.
        d.idFactura = q.field(u"IDFACTURA"_s).asInt64();
        d.tipo = q.field(u"TIPO"_s).asInt();
        d.fecha = q.field(u"FECHA"_s).asDate();
        d.ejercicio = q.field(u"IDEJERCICIO"_s).asInt();
        d.serie = texto(q, "SERIE");
        d.numero = q.field(u"NUMFACTURA"_s).asInt();
        d.idCliente = q.field(u"IDCLIENTE"_s).asInt64();
        d.nif = texto(q, "NIF");
        d.nombre = texto(q, "NOMBRE");
        // A document without a total counts as zero, and therefore as not negative when its type
        // for the SII is chosen.
        d.importe = q.field(u"IMPORTEFRA"_s).isNull() ? Currency() : Currency::fromDouble(q.field(u"IMPORTEFRA"_s).asDouble());
        lista << d;
    }
    q.close();
    t.commit();
    return lista;
}

// Finds only active customers; for any other the result is empty, and the import treats that as an
// error. A customer without a country is still returned, with that text empty, thanks to the LEFT
// JOIN.
std::optional<TClienteOrmel> TDMImportarOrmel::Cliente(qint64 idCliente)
{
    db::Transaction t(conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, u"SELECT %1 AS NOMBRE, %2 AS NIF, %3 AS DIRECCION, %4 AS CP, %5 AS POBLACION, %6 AS PROVINCIA, %7 AS TELEFONO1, "
                   "%8 AS EMAIL, %9 AS IDPAISSTR FROM CLIENTES C LEFT JOIN PAISES P ON P.IDPAIS = C.IDPAIS "
                   "WHERE C.IDCLIENTE = :IDCLIENTE AND C.ACTIVO = 1"_s
                    .arg(octetos("C.NOMBRE", 250), octetos("C.NIF", 100), octetos("C.DIRECCION", 250), octetos("C.CP", 50),
                         octetos("C.POBLACION", 250), octetos("C.PROVINCIA", 250), octetos("C.TELEFONO1", 100),
                         octetos("C.EMAIL", 250), octetos("P.IDPAISSTR", 10)));
    q.bind(u"IDCLIENTE"_s, idCliente);
    q.execute();
    std::optional<TClienteOrmel> c;
    // The values are given by position, so their order has to follow the members of TClienteOrmel.
    if (q.next())
        c = TClienteOrmel{texto(q, "NOMBRE"), texto(q, "NIF"), texto(q, "DIRECCION"), texto(q, "CP"), texto(q, "POBLACION"),
                          texto(q, "PROVINCIA"), texto(q, "TELEFONO1"), texto(q, "EMAIL"), texto(q, "IDPAISSTR")};
    q.close();
    t.commit();
    return c;
}

QList<TLineaOrmel> TDMImportarOrmel::Lineas(const TDocumentoOrmel& documento)
{
    // A sales note has the lines of one sale. An invoice gathers the lines of all the sales that
    // were put on it, which may be several.
    const QString filtro = documento.tipo == 2 ? u"V.IDVENTA = :ID"_s : u"V.IDFACTURA = :ID"_s;
    db::Transaction t(conexion_, db::Isolation::Snapshot);
    // Lines with the same product, description and VAT rate are merged: quantities are added and
    // the latest date is kept. Prices in Ormel include VAT, so the average is divided by one plus
    // the rate. Two lines of 2 and 3 units at 12.10 with a rate of 0.21 become one of 5 units at
    // 10.00. The product's own description comes before the text of the line.
    db::Query q(t, u"SELECT %1 AS CODIGOPRODUCTO, COALESCE(%2, %3) AS LPRODUCTDESCRIPTION, SUM(L.CANTIDADFRA) AS LQUANTITY, "
                   "AVG(L.PRECIOFINALFRA) / (1 + L.IVAFRA) AS LUNITPRICE, MAX(V.FECHAHORA) AS FECHAHORA, L.IVAFRA AS LTAXPERCENTAGE "
                   "FROM VENTAS V JOIN LINEASVENTA L ON L.IDVENTA = V.IDVENTA LEFT JOIN PRODUCTOS P ON P.IDPRODUCTO = L.IDPRODUCTO "
                   "WHERE %4 GROUP BY 1, 2, L.IVAFRA ORDER BY 1, 2"_s
                    .arg(octetos("P.CODIGOPRODUCTO", 100), octetos("P.DESCRIPCION", 1000), octetos("L.CONCEPTO", 1000), filtro));
    q.bind(u"ID"_s, documento.idFactura);
    q.execute();
    QList<TLineaOrmel> lineas;
    while (q.next()) {
        TLineaOrmel l;
        l.codigoProducto = texto(q, "CODIGOPRODUCTO");
        l.descripcion = texto(q, "LPRODUCTDESCRIPTION");
        l.cantidad = q.field(u"LQUANTITY"_s).asDouble();
        l.precio = q.field(u"LUNITPRICE"_s).asDouble();
        l.fechaHora = q.field(u"FECHAHORA"_s).asDateTime();
        l.tipoIva = q.field(u"LTAXPERCENTAGE"_s).asDouble();
        lineas << l;
    }
    q.close();
    t.commit();
    return lineas;
}

// ---------------------------------------------------------------- the run

TImportacionOrmel::TImportacionOrmel(TContextoSesion& sesion, TDMImportarOrmel& ormel) : sesion_(&sesion), ormel_(&ormel) {}

void TImportacionOrmel::observa(const QString& texto)
{
    // The callback is optional; without one the remarks are dropped.
    if (Observacion) Observacion(texto);
}

// Returns true only when the whole run was committed. Every check that can refuse comes before the
// first write, and the counters then tell what was done.
bool TImportacionOrmel::Importa(const QDate& desde, const QDate& hasta)
{
    // The counters belong to the object, so a second run would otherwise add to the first.
    Creadas = Modificadas = Omitidas = ClientesNuevos = 0;
    const QString cif = sesion_->Empresa().EmpresaCIF;
    QList<TDocumentoOrmel> documentos;
    try {
        const std::optional<qint64> empresa = ormel_->Empresa(cif);
        if (!empresa) {
            MensajeAviso(u"No se ha encontrado empresa activa en Ormel con NIF "_s + cif);
            return false;
        }
        documentos = ormel_->Documentos(*empresa, desde, hasta);
    } catch (const db::Error& e) {
        MensajeError(u"Ha ocurrido un error leyendo las facturas de Ormel:\r\n"_s + TextoErrorBaseDatos(e), true);
        return false;
    }
    // Only reading has taken place so far, so declining leaves nothing to undo.
    if (!MensajePregunta(u"¿Está seguro de que desea importar %1 facturas?"_s.arg(documentos.size()), 2, true)) return false;

    // Two outside series that end in the same two characters would be merged into one series
    // of ours, one document overwriting another of the same number: refused before anything.
    QMap<QString, QString> origenSerie;
    // The map keeps, for each of our series, the first outside series that led to it. "TA1" and
    // "FA1" both become "A1" and are refused, while many documents of "TA1" alone are fine.
    for (const TDocumentoOrmel& d : documentos) {
        const QString nuestra = d.SerieFactura();
        const auto it = origenSerie.constFind(nuestra);
        if (it == origenSerie.constEnd()) origenSerie.insert(nuestra, d.serie);
        else if (it.value() != d.serie) {
            MensajeError(u"No se pueden importar las facturas porque las series \"%1\" y \"%2\" de Ormel se importarían en la misma serie \"%3\"."_s
                             .arg(it.value(), d.serie, nuestra),
                         true);
            return false;
        }
    }
    // The check above lets equal outside series through, yet an invoice and a sales note may share
    // both series and number. Two documents that give 2024/A1/15 would be saved as one invoice, so
    // the run stops here.
    QSet<QString> claves;
    for (const TDocumentoOrmel& d : documentos) {
        const QString clave = u"%1/%2/%3"_s.arg(d.ejercicio).arg(d.SerieFactura()).arg(d.numero);
        if (claves.contains(clave)) {
            MensajeError(u"No se pueden importar las facturas porque hay dos documentos de Ormel con el número %1."_s.arg(clave), true);
            return false;
        }
        claves.insert(clave);
    }

    // One module for the whole run, so that all its invoices and new customers fall into the same
    // transaction.
    TDMFacturas dm(*sesion_);
    dm.Importando = true;
    dm.ConfirmaAlGuardar = false;
    dm.ComprobarAvisoCliente = false;
    dm.ComprobarRiesgoCliente = false;
    QString fallo;
    try {
        importa(dm, documentos);
        // The only commit of the run. With an empty list of documents no transaction may have been
        // started, hence the test.
        if (dm.TransacFactura().isActive()) dm.TransacFactura().commit();
    } catch (const db::Refused& e) {
        // An empty fallo is what marks success below, so a refusal without a message needs a text
        // of its own here.
        fallo = e.message().isEmpty() ? u"La factura no se ha podido guardar."_s : e.message();
    } catch (const db::Error& e) {
        fallo = TextoErrorBaseDatos(e);
    } catch (const EVelmora& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        fallo = QString::fromUtf8(e.what());
    }
    if (!fallo.isEmpty()) {
        dm.CancelaFactura();   // rolls back every invoice and customer of the run
        // The counters go back to zero with the rollback, since none of the invoices counted so
        // far remains.
        Creadas = Modificadas = Omitidas = ClientesNuevos = 0;
        if (Progreso) Progreso(0, int(documentos.size()), QString());
        MensajeError(u"Ha ocurrido un error importando las facturas; no se ha importado ninguna:\r\n"_s + fallo, true);
        return false;
    }
    if (Progreso) Progreso(int(documentos.size()), int(documentos.size()), QString());
    MensajeInformacion(u"El proceso de importación ha finalizado."_s);
    return true;
}

void TImportacionOrmel::importa(TDMFacturas& dm, const QList<TDocumentoOrmel>& documentos)
{
    const TAjustesEmpresa& empresa = sesion_->Empresa();
    // Counts the skipped documents as well, so that the progress reaches the total.
    int hechas = 0;
    for (const TDocumentoOrmel& d : documentos) {
        const QString etiqueta = u"Factura "_s + d.Etiqueta();
        if (Progreso) Progreso(hechas, int(documentos.size()), etiqueta);
        // The outside reading first, so that a failure there leaves the invoice module untouched.
        const QList<TLineaOrmel> lineas = ormel_->Lineas(d);
        // Looked up before the invoice is opened. A customer may therefore be created here even if
        // the invoice is then skipped.
        const int codigoCliente = cliente(dm, d);

        dm.CreaModificaFactura(d.ejercicio, d.SerieFactura(), d.numero);
        db::RecordSet& f = dm.Factura();
        // The call above leaves an invoice that already exists in edit state and a missing one as
        // a new record, so the state tells which message, checks and counter apply.
        const bool existe = f.state() == db::RecordSet::State::Edit;
        if (existe) {
            const QVariant sii = f.value(u"SIIESTADOREGISTRO"_s);
            QString motivo;
            // The null test is necessary because a null state would convert to 0, and 0 is one of
            // the two values that block the import.
            if (!sii.isNull() && (sii.toInt() == 0 || sii.toInt() == 1)) motivo = u"No importada por estar informada al SII."_s;
            else if (f.asInt(u"ASIENTO"_s) > 0) motivo = u"No importada por estar contabilizada."_s;
            if (!motivo.isEmpty()) {
                observa(etiqueta + u": "_s + motivo);
                // Leaves the edit state without saving, so the existing invoice keeps its data and
                // the next document can be opened.
                f.cancel();
                ++Omitidas;
                ++hechas;
                continue;
            }
        }
        observa(etiqueta + (existe ? u": Modificando factura existente."_s : u": Creando factura."_s));
        f.setValue(u"FECHA"_s, QDateTime(d.fecha, QTime(0, 0)));
        // A document without a NIF has no customer code; only its name is written, cut to 150
        // characters.
        if (codigoCliente > 0) f.setValue(u"CLICODIGO"_s, codigoCliente);
        else f.setValue(u"CLIRAZONSOCIAL"_s, d.nombre.left(150));

        db::RecordSet& l = dm.Lineas();
        // The lines of an existing invoice are replaced, so importing the same dates again does
        // not duplicate them. Each removal shortens the list, so the loop goes back to the first
        // line until none is left.
        while (!l.isEmpty()) {
            l.first();
            l.remove();
        }
        const bool negativo = d.importe.isNegative();
        // A type 1 document changes the SII type only if it is negative and the company has one
        // configured for corrections; otherwise the field stays as the invoice has it.
        if (d.tipo == 1) {
            if (negativo && !empresa.EmpresaSIIEmitidaTipoFacturaRectificativa.isEmpty())
                f.setValue(u"SIITIPOFACTURA"_s, empresa.EmpresaSIIEmitidaTipoFacturaRectificativa);
        } else {
            // Types 2 and 3 always set it: F2 is the SII's code for a simplified invoice and R5
            // the one for its correction. A sales note of -25.00 gets R5.
            f.setValue(u"SIITIPOFACTURA"_s, negativo ? u"R5"_s : u"F2"_s);
        }
        QStringList descripciones;
        for (const TLineaOrmel& o : lineas) {
            dm.NuevaLinea();
            if (!o.codigoProducto.isEmpty()) l.setValue(u"REFERENCIA"_s, o.codigoProducto);
            l.setValue(u"CONCEPTO"_s, o.descripcion);
            l.setValue(u"UNIDADES"_s, o.cantidad);
            l.setValue(u"PRECIO"_s, o.precio);
            if (o.fechaHora.isValid()) l.setValue(u"ALBFECHA"_s, o.fechaHora);
            l.setValue(u"TIPOIVA"_s, QVariant::fromValue(TipoIvaLinea(o.tipoIva)));
            l.post();
            if (!o.descripcion.isEmpty()) descripciones << o.descripcion;
        }
        // Built from all the descriptions first and cut to 255 characters at the end, so the last
        // text may be incomplete.
        f.setValue(u"SIIDESCRIPCIONOPERACION"_s, DescripcionOperacion(descripciones).left(255));
        dm.GuardarFactura();
        // Counted only after the save has returned, so an invoice that fails is not included.
        ++(existe ? Modificadas : Creadas);
        ++hechas;
    }
}

// The customer of the document by its NIF, created from the outside customer when missing;
// 0 for a document without NIF. Read and written in the invoices transaction, so a customer
// created for one document is found by the next.
int TImportacionOrmel::cliente(TDMFacturas& dm, const TDocumentoOrmel& d)
{
    if (d.nif.isEmpty()) return 0;
    const TAjustesEmpresa& empresa = sesion_->Empresa();
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa();
    db::Transaction& t = dm.TransacFactura();
    // For the first document the invoice module may not have opened its transaction yet, and the
    // queries below need it active.
    if (!t.isActive()) t.start();
    {
        // If several customers share the NIF, the one with the lowest code is used. Existing
        // customers are returned as they are, without updating their data from Ormel.
        db::Query q(t, u"SELECT FIRST 1 CODIGO FROM CLIENTES WHERE EMPRESA = :E AND NIF = :NIF ORDER BY CODIGO"_s);
        q.bind(u"E"_s, clientesEmpresa).bind(u"NIF"_s, d.nif);
        q.execute();
        if (q.next()) return q.field(0).asInt();
    }
    observa(u"Factura "_s + d.Etiqueta() + u": Nuevo cliente con NIF "_s + d.nif);
    const std::optional<TClienteOrmel> o = ormel_->Cliente(d.idCliente);
    // The exception ends the whole run and not just this document: Importa catches it and rolls
    // everything back.
    if (!o) throw EVelmora(u"No se encuentra el cliente activo %1 de Ormel (NIF %2)."_s.arg(d.idCliente).arg(d.nif));
    int codigo = 1;
    {
        // The next code after the highest: 57 gives 58, and a company without customers starts at
        // 1. It runs in the transaction of the import, so customers created earlier in the run are
        // counted.
        db::Query q(t, u"SELECT COALESCE(MAX(CODIGO), 0) + 1 FROM CLIENTES WHERE EMPRESA = :E"_s);
        q.bind(u"E"_s, clientesEmpresa);
        q.execute();
        if (q.next()) codigo = q.field(0).asInt();
    }
    const bool fiscales = empresa.EmpresaClientesDatosObligaFiscales;
    // When the company requires the fiscal data, a missing telephone becomes a dash instead of a
    // null.
    const QString telefono = o->telefono.isEmpty() && fiscales ? u"-"_s : o->telefono;
    const QString pais = PaisDosLetras(o->pais);
    // Turns an empty text into a null of text type, so that the customer has no value there
    // instead of an empty one.
    auto nulo = [](const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); };
    db::Query q(t, u"INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION, CODPOSTAL, LOCALIDAD, PROVINCIA, "
                   "TELEFONO, EMAIL, PAISCODIGO, CODFORMAPAGO, AVISORIESGO, AVISOCERTIFICADO) VALUES (:E, :C, :NOMBRE, :NOMBRE, "
                   ":NIF, :DIRECCION, :CP, :LOCALIDAD, :PROVINCIA, :TELEFONO, :EMAIL, :PAIS, :FORMAPAGO, :RIESGO, :CERTIFICADO)"_s);
    q.bind(u"E"_s, clientesEmpresa).bind(u"C"_s, codigo);
    // This parameter appears twice in the statement and fills both NOMBRE and RAZONSOCIAL. Each
    // text is cut before it is bound, so a longer one from Ormel is shortened instead of exceeding
    // that limit.
    q.bindVariant(u"NOMBRE"_s, nulo(o->nombre.left(250)));
    q.bindVariant(u"NIF"_s, nulo(d.nif.left(35)));
    q.bindVariant(u"DIRECCION"_s, nulo(o->direccion.left(250)));
    q.bindVariant(u"CP"_s, nulo(o->cp.left(10)));
    q.bindVariant(u"LOCALIDAD"_s, nulo(o->poblacion.left(250)));
    q.bindVariant(u"PROVINCIA"_s, nulo(o->provincia.left(250)));
    q.bindVariant(u"TELEFONO"_s, nulo(telefono.left(35)));
    q.bindVariant(u"EMAIL"_s, nulo(o->email.left(250)));
    q.bindVariant(u"PAIS"_s, nulo(pais));
    // The company's default payment method is given only when fiscal data are required and one is
    // configured; otherwise the field is null.
    q.bindVariant(u"FORMAPAGO"_s, fiscales && empresa.EmpresaFormaPago > 0 ? QVariant(empresa.EmpresaFormaPago) : QVariant(QMetaType(QMetaType::Int)));
    // Zero is an explicit answer and null means none was given. Where the company demands an
    // answer the customer starts with 0, and the next field follows the same rule with its own
    // setting.
    q.bindVariant(u"RIESGO"_s, empresa.EmpresaClientesRiesgoObligaAviso ? QVariant(0) : QVariant(QMetaType(QMetaType::Int)));
    q.bindVariant(u"CERTIFICADO"_s, empresa.EmpresaClientesCertificadoObligaAviso ? QVariant(0) : QVariant(QMetaType(QMetaType::Int)));
    q.execute();
    // With fiscal data required the customer also gets contact number 1. The order matters: the
    // customer is inserted first, then its contact, and only then does the customer point to that
    // contact as the main one.
    if (fiscales) {
        db::Query c(t, u"INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (:E, :C, 1, :NOMBRE, :EMAIL)"_s);
        c.bind(u"E"_s, clientesEmpresa).bind(u"C"_s, codigo);
        // The contact needs a name, so the NIF stands in when the outside customer has none.
        c.bind(u"NOMBRE"_s, o->nombre.isEmpty() ? d.nif : o->nombre.left(250));
        c.bindVariant(u"EMAIL"_s, nulo(o->email.left(250)));
        c.execute();
        db::Query p(t, u"UPDATE CLIENTES SET CONTACTOPRINCIPAL = 1 WHERE EMPRESA = :E AND CODIGO = :C"_s);
        p.bind(u"E"_s, clientesEmpresa).bind(u"C"_s, codigo);
        p.execute();
    }
    // Reached only when all the statements have succeeded. An existing customer returns earlier
    // and is not counted.
    ++ClientesNuevos;
    return codigo;
}

} // namespace sales
