/*
 * Builds the demo company's database and fills it with invented master data, trips and invoices.
 * Control enters at ensure, which loads the schema script into a new database and calls fill; fill
 * runs the table functions in a fixed order inside one transaction and commits once at the end.
 * The functions share one DemoFill, whose in-memory customers and trips feed the invoices without
 * being read back from the database. They also share a seeded random source, so a draw added,
 * removed or moved changes whatever is generated after it. Dates are counted back or forward from
 * the day given to the run.
 */
#include "tools/DemoGenerator.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <vector>
#include <random>

#include "core/CatalogoPermisos.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/RutasDocumentos.h"
#include "core/Seguridad.h"
#include "db/Connection.h"
#include "base/Currency.h"
#include "base/CuentaBancaria.h"
#include "base/UtilidadesDigitosControl.h"
#include "db/Query.h"
#include "db/DatabaseBuilder.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "base/Reloj.h"
#include "tools/DemoFill.h"

namespace tools {

using namespace demo;

// The company: its settings and the folders of its documents, backups and EDI files.
void DemoFill::company()
{
    // The row names carrier 1, payment term 1 and bank account 1, which carriers(), paymentTerms()
    // and bankAccounts() insert later, so those codes have to stay 1. The three tariff columns
    // match the IMPORTE, IMPORTE2 and IMPORTE3 prices that tariffs() writes, with :T1 to :T3 as
    // their titles. Column list and value list are matched by position, and many values are
    // literals, so a column added in the middle needs its value at the same place.
    db::Query q(tr, QStringLiteral(
        "INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, RAZONSOCIAL, CIF, DIRECCION, POBLACION, PROVINCIA, CP, "
        "TELEFONO, EMAIL, WEB, TRANSPORTISTAPROPIO, CLIENTESEMPRESA, FORMAPAGO, BANCOPRINCIPAL, TIPOIVA, "
        "TIPOIMPUESTOPORDEFECTO, IRPF, COLUMNASTARIFAS, TITULOTARIFA1, TITULOTARIFA2, TITULOTARIFA3, "
        "DECIMALESMOSTRAR, DECIMALESCALCULOS, UNIDADPESO, MODOVIAJE, CREARLINEA, LOGMODE, "
        "FORMATOFACTURAPOS1, FORMATOFACTURAPOS2, FORMATOFACTURAPOS3, FORMATOFACTURASEPARADOR1, "
        "FORMATOFACTURASEPARADOR2, FACCODIGODIGITOSEJERCICIO, FACCODIGODIGITOSNUMERO, SERIETRANSPORTE, VPPCSCODE, "
        "RUTAIMAGENES, BAKRUTALOCAL, BAKRUTAUNC, RUTAEDI, EXPRESIONFVLSIMPLE, EXPRESIONFVLDETALLADA, "
        "SIIEMITIDATIPOFACTURA, SIIEMITIDATIPOFACTURARECTIFICA, SIIEMITIDACLAVEREGIMENESPECIAL, "
        "SIIEMITIDADESCRIPCIONOPERACION, SIIEMITIDATIPODESGLOSE, SIIEMITIDAMOTIVONOSUJETA, SIIRECIBIDATIPOFACTURA, "
        "SIIRECIBIDATIPOFACTURARECTIFICA, SIIRECIBIDACLAVEREGIMENESPECIAL, SIIRECIBIDADESCRIPCIONOPERACION, "
        "SERIEFACTURAAJENA, SERIEGASTOSINFACTURA, FACRECTIPOEMISOR, TIPOFACTURA, FACTURADETALLELINEAS) "
        "VALUES (:C, :A, :R, :CIF, :D, :P, :PR, :CP, :T, :E, :W, 1, 0, 1, 1, :IVA, 1, :IRPF, 3, :T1, :T2, :T3, "
        "2, 4, 'Kg', 4, 1, 0, 1, 2, 3, '/', '/', 4, 5, 'T', 'VLMR', :RI, :BL, :BU, :EDI, :LS, :LD, "
        "'F1', 'R1', '01', :SIIE, 2, 2, 'F1', 'R1', '01', :SIIR, 'R', 'G', 'Transportista', 1, 2)"));
    // Invoicing runs start on "Todo en una factura" and every invoice made from trips gets detailed lines.
    // What the immediate VAT reporting is told of every invoice; the certificate is the office's own.
    q.bind("SIIE", QStringLiteral("Transporte de mercancías por carretera")).bind("SIIR", QStringLiteral("Servicios de transporte"));
    q.bind("LS", QString::fromUtf8(kPlantillaLineaSimple)).bind("LD", QString::fromUtf8(kPlantillaLineaDetallada));
    // Gives NULL when the run has no base folder, so that no path starting at the root is stored.
    // Otherwise it joins base and name: a base of /demo and the name EDI give /demo/EDI. When the
    // run comes from ensure, the base is the folder derived from the database path.
    auto folder = [&](const char* name) {
        return folders_.isEmpty() ? db::Value(db::Null{}) : db::Value(folders_ + u'/' + QString::fromUtf8(name));
    };
    // The local and the network backup settings both point to the same folder.
    q.bind("RI", folder("Documentos")).bind("BL", folder("Copias")).bind("BU", folder("Copias"))
        .bind("EDI", folder("EDI"));
    // The company number comes from kEmpresa here, but the statements of the other functions write
    // company 1 as a literal, so the constant can't be changed on its own.
    q.bind("C", kEmpresa).bind("A", "Velmora Demo").bind("R", "Transportes Velmora Demo, S.L.")
        .bind("CIF", kCifEmpresa).bind("D", "Avda. del Puerto, 245").bind("P", "Valencia")
        .bind("PR", "Valencia").bind("CP", "46024").bind("T", "963 456 789")
        .bind("E", "trafico@velmora-demo.es").bind("W", "www.velmora-demo.es")
        .bind("IVA", money("21")).bind("IRPF", money("0"))
        .bind("T1", "Normal").bind("T2", "Urgente").bind("T3", "Fin de semana");
    // The row must exist before the two updates below: an UPDATE whose WHERE matches no row
    // changes nothing and raises no error, so the series, permissions and mail settings would
    // silently be lost.
    q.execute();
    // A series for every kind of document; the permissions its settings name (every "see all"
    // and authorisation the security asks for); suppliers' sub-accounts after the first 100000
    // carriers'; the expense account of a supplier's invoice is the one the invoice names;
    // exports pad sub-accounts to the accounting's nine digits.
    db::Query a(tr, QStringLiteral(
        "UPDATE EMPRESAS SET SERIETRANSPORTERECTIFICATIVA = 'TR', SERIETRANSITARIO = 'X', SERIETRANSITARIORECTIFICATIVA = 'XR', "
        "SERIEDUAS = 'D', SERIEDUASRECTIFICATIVA = 'DR', SERIEFACTURASIMPLIFICADA = 'S', SERIEPRESUPUESTOS = 'P', "
        "SERIEALBARANES = 'A', VIAJEPERMISOVERTODOS = 'TransportesVerTodos', CLIPERMISOVERTODOS = 'ClientesVerTodos', "
        "VIAJEPERMISOMARGEN = 'TransportesMargen', VIAJEPERMISOELIMINAR = 'TransportesEliminar', "
        "VIAJEPERMISOMODIFICARPRECIOS = 'TransportesModificarPrecios', VIAJEPERMISOAUTORIZARRIESGO = 'TransportesAutorizarRiesgo', "
        "FACTURAPERMISOELIMINAR = 'FacturasEliminar', CONTAPRIMERASUBCTA400PROV = :P, FACTURACTAGASTOPROV = 1, "
        "EXPORTNIVELDESGLOSE = 9 WHERE CODIGO = :C"));
    // The permission names in this update are spelled as in demoPermissions, where the manager's
    // list holds all of them. A name changed on one side only would leave a setting asking for a
    // permission that no job in that function is given.
    a.bind("P", TDMEmpresa::kPrefijoProveedores).bind("C", kEmpresa).execute();
    // The office's mail account, by SMTP through the local relay (no login) from the company's own
    // address; transport orders and invoices go from it too.
    db::Query correo(tr, QStringLiteral("UPDATE EMPRESAS SET EMAILTIPOENVIO = 'IMAP', EMAILSMTPSERVIDOR = 'localhost', "
                                        "EMAILSMTPPUERTO = 25, EMAILSMTPSEGURIDAD = 0, EMAILNOMBRE = :N, "
                                        "EMAILTRAFICOUSARGENERAL = 1, EMAILFACTUUSARGENERAL = 1 WHERE CODIGO = :C"));
    correo.bind("N", "Transportes Velmora Demo").bind("C", kEmpresa).execute();
}

// Default report models: one for each report kind a shipped template prints (a bare name is
// looked up among the shipped templates); the demo's own names first, then the program's. Kind 7
// serves the treasury movements and the analytics: two models, neither the default, so the user
// picks one.
void DemoFill::reportModels()
{
    // The name is read as UTF-8 because it has accents, while the template is a plain name that
    // gets the ending .fr3 when it is bound.
    struct Modelo { int tipo; const char* nombre; const char* plantilla; };
    // Position matters here: the first four entries take codes 1 to 4, so a new model goes at the
    // end of the list. One inserted near the top would push another entry out of its code.
    static const Modelo modelos[] = {
        {1, "Factura", "factura"},
        {41, "Factura PDF", "factura"},
        {12, "Orden de transporte", "orden-transporte"},
        {49, "Albarán de entrada", "albaran-entrada"},
        {2, "Listado de viajes", "listado-viajes"},
        {5, "Listado de facturas", "listado-facturas"},
        {46, "Resumen de facturas", "resumen-facturas"},
        {20, "Factura recibida", "factura-recibida"},
        {4, "Listado de facturas recibidas", "listado-facturas-recibidas"},
        {47, "Resumen de facturas recibidas", "resumen-facturas-recibidas"},
        {45, "Estado de facturas", "estado-facturacion"},
        {7, "Cheque o pagaré", "cheque"},
        {7, "Analítica", "analitica"},
        {8, "Recibo", "recibo"},
        {9, "Tarifa de cliente por kilometraje", "tarifa-kilometraje"},
        {10, "Tarifa de cliente por trayecto", "tarifa-trayecto"},
        {11, "Tarifa de cliente por concepto", "tarifa-concepto"},
        {36, "Tarifa de cliente por peso", "tarifa-peso"},
        // Carriers' and drivers' tariffs print their lines with the same templates.
        {21, "Tarifa de transportista por kilometraje", "tarifa-kilometraje"},
        {22, "Tarifa de transportista por trayecto", "tarifa-trayecto"},
        {23, "Tarifa de transportista por concepto", "tarifa-concepto"},
        {37, "Tarifa de transportista por peso", "tarifa-peso"},
        {24, "Tarifa de conductor por kilometraje", "tarifa-kilometraje"},
        {25, "Tarifa de conductor por trayecto", "tarifa-trayecto"},
        {26, "Tarifa de conductor por concepto", "tarifa-concepto"},
        {30, "Instrucciones de transporte", "valenciaport-instrucciones"},
        {31, "Orden de entrega", "valenciaport-orden-entrega"},
        {32, "Orden de admisión", "valenciaport-orden-admision"},
    };
    db::Query q(tr, QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, "
                                   "DESACTIVADO, IMPRIMIRAGRUPADO, PORDEFECTO) VALUES (1, :C, :N, :R, :T, 1, 0, 0, :D)"));
    // The first four keep the codes older demo databases have; the others start at 101.
    int codigo = 0;
    // The counter gives 1, 2, 3 and 4; the fifth entry then takes the larger of 5 and 101, which
    // is 101, and the following ones go on from there by one. The 28 entries of the list therefore
    // end at code 124. The flag bound to :D is 0 for the two models of kind 7 and 1 for the rest.
    for (const Modelo& m : modelos)
        q.bind("C", codigo < 4 ? ++codigo : (codigo = std::max(codigo + 1, 101))).bind("N", QString::fromUtf8(m.nombre)).bind("R", QString::fromLatin1(m.plantilla) + ".fr3")
            .bind("T", m.tipo).bind("D", m.tipo == 7 ? 0 : 1).execute();
    // Every other kind gets the program's default model, as a new company does.
    db::Query resto(tr, QStringLiteral("EXECUTE PROCEDURE MODELOS_EMPRESA (1)"));
    resto.execute();
}

// Users, their per-company settings and permissions. The first administrator is the database's
// own (its group holds the administration permissions); the demo gives every user a password,
// hashed with a salt drawn from the login so the same day gives the same rows, a branch (none:
// every branch's documents) and what the user's job needs.
void DemoFill::users()
{
    const QDate creado = today.addYears(-2);
    // Hashes a fixed prefix plus the login with SHA-256 and keeps the first 16 of its 32 bytes as
    // the salt. Because the login goes in, two users with the same password still get different
    // salts, and changing the prefix or a login changes the stored value.
    const auto clave = [](const DemoUser& u) {
        const QByteArray sal = QCryptographicHash::hash(QByteArray("velmora-demo/") + u.login, QCryptographicHash::Sha256).left(16);
        return CifraClaveConSal(QString::fromUtf8(u.clave), sal);
    };
    // The administrator is updated by login rather than inserted, so its row must already be in
    // the table when this runs. USERID is not touched and keeps the value the database gave it.
    db::Query a(tr, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = :P, FULLNAME = :F, CREATEDDATE = :D, CREATEDTIME = NULL "
                                   "WHERE LOGINNAME = :L"));
    db::Query q(tr, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, PASS, ENABLED, CREATEDDATE, "
                                   "ACCESSCOUNT) VALUES (:I, :L, :F, :P, 1, :D, 0)"));
    db::Query c(tr, QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, DELEGACION, VERAGENDA, "
                                   "EMAILUSEEMPRESACONFIG, ULTIMAEMPRESA) VALUES (:U, 1, :D, 0, 1, 1)"));
    db::Query p(tr, QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, :U, :P)"));
    // Ids follow the position in kDemoUsers, and the administrator uses up one as well. Its
    // settings row is written with that position, so the place in the list has to equal the USERID
    // the database already holds for it. customers() and trips() draw user numbers from 1 to 5, so
    // the list needs at least five users for those numbers to name real ones.
    int id = 1;
    for (const DemoUser& u : kDemoUsers) {
        if (QLatin1String(u.login) == QLatin1String("admin"))
            a.bind("P", clave(u)).bind("F", u.nombre).bind("D", creado).bind("L", u.login).execute();
        else
            q.bind("I", id).bind("L", u.login).bind("F", u.nombre).bind("P", clave(u)).bind("D", creado).execute();
        c.bind("U", id).bind("D", u.delegacion > 0 ? db::Value(qint64(u.delegacion)) : db::Value(db::Null{})).execute();
        // Permissions are tied to the login, not to the id, and are given for company 1 only.
        for (const QString& permiso : demoPermissions(QString::fromUtf8(u.puesto))) p.bind("U", u.login).bind("P", permiso).execute();
        ++id;
    }
}

// The lists are nested: billing is the traffic list plus its own, and the manager's is billing
// plus its own. A permission added to the traffic list therefore reaches three jobs. The job is
// compared exactly, accents included, and a job that matches none of the three names gets the
// administrator's short list at the end.
QStringList demoPermissions(const QString& puesto)
{
    // Traffic plans the trips of its branch with their carriers and drivers and their prices.
    const QStringList trafico{"MostrarTransporte", "TransportistasAdmin", "TransportistasTarifas", "ConductoresTarifas",
                              "TransportesInfoEconomica2", "TransportesInfoEconomicaLineas", "TransportesInfoEconomicaRejilla",
                              "TransportesInfoEconomicaRejillaLineas", "GrupajesInfoEconomica"};
    // Billing invoices every customer's trips and the branch's documents, records received
    // invoices, collections and payments, and keeps customers, suppliers and creditors.
    const QStringList facturacion = trafico + QStringList{"MostrarVentasCompras", "MantenimientosAdmin", "ClientesVerTodos",
                                                          "TransportesVerTodos", "TransportesInfoEconomica3"};
    if (puesto == QStringLiteral("Tráfico")) return trafico;
    if (puesto == QStringLiteral("Facturación")) return facturacion;
    // The manager sees and authorises everything of every branch: margins, risk, deletions.
    if (puesto == QLatin1String("Gerencia"))
        return facturacion + QStringList{"TransportesMargen", "TransportesAutorizarRiesgo", "TransportesEliminar", "TransportesModificarPrecios",
                                         "FacturasEliminar", "TransportistasBloqueos", "VehiculosIngresosGastos", "CalidadAdmin"};
    // The administrator's group holds the catalogue; the agenda and quality rating besides.
    return {"AgendaAdmin", "CalidadAdmin"};
}

// Towns of the company.
void DemoFill::towns()
{
    db::Query q(tr, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) "
                                   "VALUES (1, :C, :P, :PR, 'España')"));
    // A town's code is its position in kTowns plus one, and other functions write these codes as
    // plain numbers. branches() uses 1, 7 and 14 for Valencia, Castellón and Coslada, and
    // tariffs() uses 1 as origin and 2 to 8 as destinations. Reordering kTowns, or inserting a
    // town before the end, would make those point to other places.
    int c = 1;
    for (const Town& t : kTowns) q.bind("C", c++).bind("P", t.nombre).bind("PR", t.provincia).execute();
}

// Road distances from the port of Valencia, shared by all companies; kept when the table already
// has them.
void DemoFill::distances()
{
    // MATCHING looks a row up by origin and destination. A pair already in the table has its
    // kilometres written again and gets no second row, so running this against a filled table
    // creates no duplicates.
    db::Query d(tr, QStringLiteral("UPDATE OR INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, ORIGENUNLOCODE, KM) "
                                   "VALUES ('PUERTO DE VALENCIA', :D, 'ESVLC', :K) MATCHING (ORIGEN, DESTINO)"));
    // Starts at 1 because entry 0 is Valencia itself. The stored distance is the one in kTownKm
    // plus 8: Sagunto has 30 there and is stored as 38. kTowns and kTownKm are read with the same
    // index, so both arrays must keep the same order and the 30 entries this loop counts on.
    for (int i = 1; i < 30; ++i)
        d.bind("D", QString::fromUtf8(kTowns[i].nombre).toUpper()).bind("K", money(QString::number(kTownKm[i] + 8)))
            .execute();
}

// Branches with their invoice series.
void DemoFill::branches()
{
    db::Query q(tr, QStringLiteral("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE, IDORIGEN, "
                                   "SERIEFACTURA, SERIEFACREC, SERIERECTIFICATIVA) VALUES (1, :C, :N, :O, :S, :R, :X)"));
    // The series T is the one invoices() writes in its statements, and TR is also the company's
    // own corrective series set in company(). :O holds a town code from towns().
    q.bind("C", 1).bind("N", "Valencia Puerto").bind("O", 1).bind("S", "T").bind("R", "R").bind("X", "TR").execute();
    q.bind("C", 2).bind("N", "Castellón").bind("O", 7).bind("S", "C").bind("R", "RC").bind("X", "CR").execute();
    q.bind("C", 3).bind("N", "Madrid Coslada").bind("O", 14).bind("S", "M").bind("R", "RM").bind("X", "MR").execute();
}

// The company's bank accounts.
void DemoFill::bankAccounts()
{
    db::Query q(tr, QStringLiteral(
        "INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, LOCALIDAD, PROVINCIA, CODENTIDAD, CODOFICINA, "
        "CODDC, CODNUMCUENTA, IBAN, BICSWIFT, SUBCUENTACONTABLE, IBAN1, IBAN2, IBAN3, IBAN4, IBAN5, IBAN6, IBAN7, IBAN8, "
        "IBAN9) VALUES (1, :C, :E, 'Valencia', 'Valencia', :B, :O, :DC, :N, :IBAN, :BIC, :S, :I1, :I2, :I3, :I4, :I5, :I6, "
        ":I7, :I8, :I9)"));
    // The codes are kept as text because their leading zeros count: bank 0081 or office 0001 would
    // lose digits as numbers, and the control digits and the IBAN are worked out from the full
    // strings.
    struct Cuenta { int codigo; const char *entidad, *banco, *oficina, *numero, *bic, *subcuenta; };
    const Cuenta cuentas[] = {{1, "CaixaBank", "2100", "0001", "0200123456", "CAIXESBBXXX", "572000001"},
                              {2, "Banco Sabadell", "0081", "0216", "0001234567", "BSABESBBXXX", "572000002"}};
    for (const Cuenta& c : cuentas) {
        // The order of these steps is fixed: the control digits come from bank, office and
        // account, the IBAN needs those control digits, and the groups are cut from the finished
        // IBAN.
        const QString dc = DigitosControlCCC(QString::fromLatin1(c.banco), QString::fromLatin1(c.oficina), QString::fromLatin1(c.numero));
        const QString iban = IBANDesdeCCC(QString::fromLatin1(c.banco), QString::fromLatin1(c.oficina), dc, QString::fromLatin1(c.numero));
        q.bind("C", c.codigo).bind("E", c.entidad).bind("B", c.banco).bind("O", c.oficina).bind("DC", dc).bind("N", c.numero)
            .bind("IBAN", iban).bind("BIC", c.bic).bind("S", c.subcuenta);
        const QStringList grupos = GruposIBAN(iban);
        // The table has nine IBAN columns and this reads nine entries, so GruposIBAN has to return
        // at least that many. A Spanish IBAN has 24 characters and fills just the first six groups
        // of four.
        for (int g = 0; g < 9; ++g) q.bind(QStringLiteral("I%1").arg(g + 1), grupos[g]);
        q.execute();
    }
}

// Payment terms.
void DemoFill::paymentTerms()
{
    // invoices() does not read this table: it repeats the days and payment instruments of terms 1
    // to 3 in its arrays dias and medios. Changing :D or :M here means changing them there too, or
    // due dates and due items would no longer agree with the term the customer shows.
    db::Query q(tr, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO, MEDIOPAGO, BANCO) "
                                   "VALUES (1, :C, :N, :D, :M, 1)"));
    q.bind("C", 1).bind("N", "Transferencia 30 días").bind("D", 30).bind("M", 1).execute();
    q.bind("C", 2).bind("N", "Transferencia 60 días").bind("D", 60).bind("M", 1).execute();
    q.bind("C", 3).bind("N", "Recibo domiciliado 30 días").bind("D", 30).bind("M", 4).execute();
    // Customers draw their term from 1 to 3, so none of them gets this cash term.
    q.bind("C", 4).bind("N", "Contado").bind("D", 0).bind("M", 2).execute();
}

// Transport states (shared by all companies).
void DemoFill::transportStates()
{
    db::Query q(tr, QStringLiteral("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, COLORTEXTO, COLORFONDO, CANCELADO) "
                                   "VALUES (:C, :N, :T, :F, :X)"));
    // The code is the position plus one, and trips() relies on it: it stores 4 for a delivered
    // trip and draws 1 to 3 for a recent one. A state inserted before Entregado would change what
    // those numbers mean. Just the fifth state is flagged as cancelled, and trips() does not use
    // it.
    const char* e[][3] = {{"Pendiente", "clBlack", "clWhite"}, {"Asignado", "clNavy", "clWhite"},
                          {"En curso", "clGreen", "clWhite"}, {"Entregado", "clBlack", "clMoneyGreen"},
                          {"Anulado", "clGray", "clWhite"}};
    for (int i = 0; i < 5; ++i)
        q.bind("C", i + 1).bind("N", e[i][0]).bind("T", e[i][1]).bind("F", e[i][2]).bind("X", i == 4 ? 1 : 0).execute();
}

// Incident and expense types.
void DemoFill::incidentAndExpenseTypes()
{
    db::Query q(tr, QStringLiteral("INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, :C, :K, :N)"));
    // The first three incidents are of class 1 and the last two of class 2, decided by position.
    // The bounds 5 and 6 of the two loops are written as numbers, so a name added to either array
    // is ignored until its bound is raised too.
    const char* n[] = {"Retraso en carga", "Avería", "Mercancía dañada", "Documentación incompleta", "Error de facturación"};
    for (int i = 0; i < 5; ++i) q.bind("C", i + 1).bind("K", i < 3 ? 1 : 2).bind("N", n[i]).execute();
    db::Query g(tr, QStringLiteral("INSERT INTO TIPOGASTO (EMPRESA, CODIGO, NOMBRE) VALUES (1, :C, :N)"));
    const char* gs[] = {"Gasóleo", "Peajes", "Dietas", "Aparcamiento", "Reparaciones", "Seguros"};
    for (int i = 0; i < 6; ++i) g.bind("C", i + 1).bind("N", gs[i]).execute();
}

// Carriers with their contacts; number 1 is the company's own fleet.
void DemoFill::carriers()
{
    db::Query q(tr, QStringLiteral(
        "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, "
        "LOCALIDAD, PROVINCIA, CODPOSTAL, PAIS, PAISCODIGO, TELEFONO, EMAIL, TIPOIVA, TIPORE, TIPOIRPF, "
        "CLASEIVA, TIPOIMPUESTO, FORMAPAGO, PORCENTAJEPRECIOVENTA, COLABORADOR, INSERCION, USUARIO, CONTACTOPRINCIPAL) "
        "VALUES (1, :C, :NIF, :N, :R, :TV, :D, :NUM, :L, :P, :CP, 'España', 'ES', :T, :E, :IVA, 0, :IRPF, 'GEN', 1, "
        "1, :PPV, :COL, :INS, 1, :CT)"));
    db::Query ct(tr, QStringLiteral(
        "INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, APELLIDO1, TELEFONO, MOVIL, EMAIL) "
        "VALUES (1, :T, :C, :N, :A, :TEL, :M, :E)"));
    // Carrier 1 skips the draws for name and tax number because it is the company's own fleet and
    // takes the company's own data. Vehicles, drivers and trips treat number 1 in this special way
    // as well.
    for (int i = 1; i <= nTrans; ++i) {
        const Town& t = kTowns[r.in(0, 29)];
        const QString nombre = i == 1 ? QStringLiteral("Transportes Velmora Demo")
                                      : QStringLiteral("Transportes %1 %2").arg(r.pick(kApellidos), r.pick(kApellidos));
        const QString razon = nombre + (i == 1 ? QStringLiteral(", S.L.") : QStringLiteral(", S.L."));
        // slug lowers the case, strips the listed accents and drops spaces, dots and commas, so
        // the first carrier's name becomes transportesvelmorademo, 22 letters. The cut at 24 keeps
        // longer names from making overlong domains.
        const QString mail = QStringLiteral("trafico@%1.es").arg(slug(nombre).left(24)) ;
        // Tax numbers are kept apart by sequence: customers count from 1, carriers from 500 and
        // suppliers from 900. Carrier 2 uses 502, which gives 502 * 7919 % 400000 = 375338 and the
        // base B4975338 before its control digit. The ranges don't meet up to scale 12, which has
        // 480 customers; a larger scale needs wider gaps. Further down, the position also decides
        // the rest: multiples of 4 have 1 % withholding and multiples of 3 are collaborators.
        q.bind("C", i).bind("NIF", i == 1 ? kCifEmpresa : cifEmpresa(r, 500 + i)).bind("N", nombre)
            .bind("R", razon).bind("TV", r.pick(kVias)).bind("D", r.pick(kCalles)).bind("NUM", r.in(1, 120))
            .bind("L", t.nombre).bind("P", t.provincia).bind("CP", t.cp).bind("T", telefono(r, false))
            .bind("E", mail).bind("IVA", money("21")).bind("IRPF", money(i % 4 == 0 ? "1" : "0"))
            .bind("PPV", money(QString::number(r.in(75, 90)))).bind("COL", i % 3 == 0 ? 1 : 0)
            .bind("INS", QDateTime(today.addDays(-r.in(30, 900)), QTime(9, 0))).bind("CT", i * 10 + 1);
        q.execute();
        // The contact's code is the carrier number times ten plus one, so carrier 7 has contact
        // 71. The carrier row above stores the same number as its main contact, and the two
        // formulas must stay equal.
        ct.bind("T", i).bind("C", i * 10 + 1).bind("N", r.pick(kNombres)).bind("A", r.pick(kApellidos))
            .bind("TEL", telefono(r, false)).bind("M", telefono(r, true)).bind("E", mail).execute();
    }
    counts.transportistas = nTrans;
}

// Tractors and container trailers with their inspection reminders.
void DemoFill::vehicles()
{
    // Reminders take their code from the tareas counter, which drivers() carries on. At scale 1
    // the vehicles use 1 to 20 and the drivers 21 to 32; a counter of its own in each function
    // would repeat codes.
    db::Query tarea(tr, QString::fromLatin1(kTareaSql));
    db::Query q(tr, QStringLiteral(
        "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, MARCA, MODELO, FECHAITV, "
        "FECHACOMPRA, PESOTARA, MMA, KILOMETROS, ALQUILADO, USO, EMISIONESTIPO) "
        "VALUES (1, :C, :T, :M, :TIPO, :MA, :MO, :ITV, :FC, :PT, :MMA, :KM, 0, 3, 2)"));
    const char* marcas[][2] = {{"Volvo", "FH 500"}, {"Scania", "R 450"}, {"DAF", "XF 480"}, {"MAN", "TGX 18.510"},
                               {"Iveco", "S-Way 490"}, {"Renault", "T 480"}};
    const char* letras = "BCDFGHJKLMNPRSTVWXYZ";
    for (int i = 1; i <= nVeh; ++i) {
        // Odd numbers are tractors and even ones trailers, and other functions count on it.
        // trips() pairs tractor n with trailer n + 1, and drivers() hands out odd numbers only.
        const bool remolque = i % 2 == 0;
        // Four digits and three letters from a set of 20 consonants; a trailer gets an R in front.
        QString mat = QString::number(r.in(1000, 9999)) + QChar(letras[r.in(0, 19)]) + QChar(letras[r.in(0, 19)]) +
                      QChar(letras[r.in(0, 19)]);
        if (remolque) mat = QStringLiteral("R") + mat;
        const auto& m = marcas[r.in(0, 5)];
        // The range starts 20 days in the past, so some inspections are already overdue. Their
        // reminder below is written as finished, while one due today or later stays open.
        const QDate itv = today.addDays(r.in(-20, 360));
        // The first half of the vehicles belongs to carrier 1 and the rest to a random other
        // carrier. At scale 1 that makes 1 to 10 the own fleet, five tractors with their trailers,
        // which is the range trips() draws from.
        q.bind("C", i).bind("T", i <= nVeh / 2 ? 1 : r.in(2, nTrans)).bind("M", mat)
            .bind("TIPO", remolque ? "Portacontenedores" : "Tractora")
            .bind("MA", remolque ? "Lecitrailer" : m[0]).bind("MO", remolque ? "Portacontenedores 40'" : m[1])
            .bind("ITV", QDateTime(itv, QTime(0, 0)))
            .bind("FC", today.addDays(-r.in(200, 3000)))
            .bind("PT", money(remolque ? "5200" : "7800"))
            .bind("MMA", money(remolque ? "34000" : "18000"))
            .bind("KM", remolque ? 0 : r.in(40000, 900000));
        q.execute();
        // The agenda reminder the vehicle window writes for an inspection date (task type 4).
        tarea.bind("C", ++tareas).bind("T", 4).bind("F", itv).bind("A", QStringLiteral("Caduca ITV de %1").arg(mat))
            .bind("V", i).bind("E", "VEHICULO").bind("CE", i).bind("X", itv < today ? 1 : 0).execute();
    }
    counts.vehiculos = nVeh;
}

// Drivers with their licence reminders.
void DemoFill::drivers()
{
    db::Query tarea(tr, QString::fromLatin1(kTareaSql));
    db::Query q(tr, QStringLiteral(
        "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NIF, NOMBRE, APELLIDO1, APELLIDO2, LOCALIDAD, PROVINCIA, "
        "CODPOSTAL, PAISCODIGO, MOVIL, EMAIL, CODTRANSPORTISTA, VEHICULO, FECHADEALTA, TIPOCARNET1, "
        "FECHACADUCACARNET, TIPOCAP, CADUCIDADCAP, PORCENTAJEPRECIOVENTA, GRATIFICACIONKM) "
        "VALUES (1, :C, :NIF, :N, :A1, :A2, :L, :P, :CP, 'ES', :M, :E, :T, :V, :FA, 'C+E', :FC, 'CAP mercancías', "
        ":CAP, :PPV, :GK)"));
    // The first half of the drivers belongs to carrier 1; trips() draws a driver from that same
    // half, so both limits must move together.
    for (int i = 1; i <= nCond; ++i) {
        // The range 0 to 11 keeps drivers in the first twelve towns, those of the provinces of
        // Valencia, Castellón and Alicante.
        const Town& t = kTowns[r.in(0, 11)];
        const QString n = r.pick(kNombres), a1 = r.pick(kApellidos);
        // The vehicle formula walks the odd numbers, the tractors, and starts again at the end.
        // With 20 vehicles, driver 1 gets 1, driver 2 gets 3 and driver 10 gets 19; driver 11 is
        // back at 1 and shares that tractor. It stays on tractors because nVeh is a multiple of 20
        // and therefore even. The driver's number in the mail address keeps two drivers with the
        // same name apart.
        q.bind("C", i).bind("NIF", nifPersona(r)).bind("N", n).bind("A1", a1).bind("A2", r.pick(kApellidos))
            .bind("L", t.nombre).bind("P", t.provincia).bind("CP", t.cp).bind("M", telefono(r, true))
            .bind("E", slug(n + a1) + QString::number(i) + "@velmora-demo.es")
            .bind("T", i <= nCond / 2 ? 1 : r.in(2, nTrans)).bind("V", (i - 1) * 2 % nVeh + 1)
            .bind("FA", today.addDays(-r.in(100, 4000)));
        // Kept in a variable because the reminder below must carry the same date as the driver's
        // row. It lies at least 30 days ahead, which is why the reminder is always written as
        // open.
        const QDate carnet = today.addDays(r.in(30, 2000));
        q.bind("FC", carnet).bind("CAP", today.addDays(r.in(30, 1500))).bind("PPV", money("10"))
            .bind("GK", money("0.05"));
        q.execute();
        // The reminder of the licence expiry the driver window writes (task type 5).
        tarea.bind("C", ++tareas).bind("T", 5).bind("F", carnet)
            .bind("A", QStringLiteral("Caduca carnet C+E de %1 %2").arg(n, a1)).bind("V", db::Null{})
            .bind("E", "CONDUCTOR").bind("CE", i).bind("X", 0).execute();
    }
    counts.conductores = nCond;
}

// Customers with contacts, delivery addresses and bank accounts.
void DemoFill::customers()
{
    // One element more than there are customers, so that the customer's code is also its index.
    // Element 0 stays blank and is not read.
    clientes.resize(nCli + 1);
    db::Query q(tr, QStringLiteral(
        "INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, LOCALIDAD, "
        "PROVINCIA, CODPOSTAL, PAIS, PAISCODIGO, TELEFONO, EMAIL, CODFORMAPAGO, CUENTABANCO, DESCUENTO, TIPOIVA, "
        "TIPORE, TIPOIMPUESTO, CLASEIVA, SERIEFACTURA, TIPOTARIFA, FACTORPESOVOLUMEN, RIESGOCONCEDIDO, "
        "CONTACTOPRINCIPAL, CONTACTOFACTURACION, USUARIO, FECHAINS, FECHAMODIFICA, VIGILARRIESGO) "
        "VALUES (1, :C, :NIF, :N, :R, :TV, :D, :NUM, :L, :P, :CP, 'España', 'ES', :T, :E, :FP, 1, 0, 21, 0, 1, "
        "'GEN', 'T', :TT, 333, :RI, 1, 2, :U, :F, :F, 1)"));
    db::Query c(tr, QStringLiteral(
        "INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, DEPARTAMENTO, TELEFONO, MOVIL, EMAIL) "
        "VALUES (1, :C, :N, :NO, :A, :DEP, :T, :M, :E)"));
    db::Query d(tr, QStringLiteral(
        "INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION, TIPOVIA, DIRECCION, NUMERO, "
        "LOCALIDAD, PROVINCIA, CODPOSTAL, PAIS, EMAIL, IDCONTACTOPRINCIPAL, IDCONTACTOFACTURACION) "
        "VALUES (1, :C, 1, :DE, 'Pol. Ind.', :D, :NUM, :L, :P, :CP, 'España', :E, 1, 2)"));
    db::Query b(tr, QStringLiteral(
        "INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, CODENTIDAD, CODOFICINA, CODDC, CODNUMCUENTA, IBAN, "
        "BICSWIFT, IBAN1, IBAN2, IBAN3, IBAN4, IBAN5, IBAN6) VALUES (1, :C, 1, :E, :CE, :CO, :DC, :NUM, :I, :B, :I1, :I2, :I3, "
        ":I4, :I5, :I6)"));
    const char* tarifas[] = {"Kilometraje", "Trayecto", "Concepto", "Peso"};
    for (int i = 1; i <= nCli; ++i) {
        const Town& t = kTowns[r.in(0, 29)];
        const QString nombre = QStringLiteral("%1 %2").arg(r.pick(kSectores), r.pick(kMarcas));
        // What goes into this element is the customer data invoices() later copies into each
        // invoice header, so it has to hold the same values as the row inserted below.
        Cliente& k = clientes[i];
        k.razon = nombre + ", " + r.pick(kFormas);
        k.nif = cifEmpresa(r, i);
        const QString via = QString::fromUtf8(r.pick(kVias));
        const QString calle = QString::fromUtf8(r.pick(kCalles));
        const int numero = r.in(1, 200);
        k.direccion = QStringLiteral("%1 %2, %3").arg(via, calle).arg(numero);
        k.cp = t.cp;
        k.localidad = t.nombre;
        k.provincia = t.provincia;
        // Must stay between 1 and 3: invoices() uses it as an index into two arrays of four
        // elements, so a 4 would read past their end.
        k.formaPago = r.in(1, 3);
        // Names come from small pools and can repeat, so the customer's number is added to make
        // each domain different.
        const QString dom = slug(nombre).left(20) + QString::number(i) + ".es";
        // The tariff kind goes by the remainder of the number by four: customer 1 has Trayecto,
        // customer 4 Kilometraje. The granted risk runs from 10000 to 150000 in steps of 5000. One
        // drawn date serves as both creation and modification date.
        q.bind("C", i).bind("NIF", k.nif).bind("N", nombre).bind("R", k.razon).bind("TV", via)
            .bind("D", calle).bind("NUM", numero)
            .bind("L", t.nombre).bind("P", t.provincia)
            .bind("CP", t.cp).bind("T", telefono(r, false)).bind("E", "info@" + dom).bind("FP", k.formaPago)
            .bind("TT", tarifas[i % 4]).bind("RI", money(QString::number(r.in(2, 30) * 5000)))
            .bind("U", r.in(1, 5)).bind("F", QDateTime(today.addDays(-r.in(10, 1500)), QTime(10, 0)));
        q.execute();
        // Contacts 1 and 2 are the numbers that the customer's row and its delivery address name
        // as main and billing contact.
        c.bind("C", i).bind("N", 1).bind("NO", r.pick(kNombres)).bind("A", r.pick(kApellidos)).bind("DEP", "Logística")
            .bind("T", telefono(r, false)).bind("M", telefono(r, true)).bind("E", "logistica@" + dom).execute();
        c.bind("C", i).bind("N", 2).bind("NO", r.pick(kNombres)).bind("A", r.pick(kApellidos)).bind("DEP", "Administración")
            .bind("T", telefono(r, false)).bind("M", telefono(r, true)).bind("E", "facturas@" + dom).execute();
        d.bind("C", i).bind("DE", QStringLiteral("Almacén %1").arg(t.nombre)).bind("D", r.pick(kCalles))
            .bind("NUM", r.in(1, 80)).bind("L", t.nombre).bind("P", t.provincia).bind("CP", t.cp)
            .bind("E", "almacen@" + dom).execute();
        // Odd customers bank with CaixaBank and even ones with BBVA. The bank code, the name and
        // the BIC are chosen by the same test in three places, which have to agree.
        const QString entidad = i % 2 ? QStringLiteral("2100") : QStringLiteral("0182");
        // The customer's number is padded to eight digits behind 02 to fill the ten digits of a
        // Spanish account: customer 7 gets 0200000007, so no two customers share an account.
        const QString oficina = QStringLiteral("0418"), cuenta = QStringLiteral("02%1").arg(i, 8, 10, QChar('0'));
        const QString dc = DigitosControlCCC(entidad, oficina, cuenta);
        const QString iban = IBANDesdeCCC(entidad, oficina, dc, cuenta);
        const QStringList grupos = GruposIBAN(iban);
        b.bind("C", i).bind("E", i % 2 ? "CaixaBank" : "BBVA").bind("CE", entidad).bind("CO", oficina).bind("DC", dc)
            .bind("NUM", cuenta).bind("I", iban).bind("B", i % 2 ? "CAIXESBBXXX" : "BBVAESMMXXX");
        for (int g = 0; g < 6; ++g) b.bind(QStringLiteral("I%1").arg(g + 1), grupos[g]);
        b.execute();
    }
    // Each customer's only account is its preferred one (collections and direct debits use it).
    db::Query(tr, QStringLiteral("UPDATE CLIENTES SET BANCOPREFERIDO = 1 WHERE EMPRESA = 1")).execute();
    // Each account carries the customer's direct-debit mandate: its own reference and the day it
    // was signed (before the demo's first invoice), recurrent.
    db::Query mandato(tr, QStringLiteral(
        "UPDATE BANCOS B SET B.MANDATOREFERENCIA = 'VLMR-' || LPAD(CAST(B.CODCLIENTE AS VARCHAR(10)), 6, '0') || '-' "
        "|| CAST(B.NUMBANCO AS VARCHAR(10)), B.MANDATOSECUENCIA = 'RCUR', B.MANDATOFECHAFIRMA = (SELECT MINVALUE(CAST(C.FECHAINS AS DATE), "
        "CAST(:LIM AS DATE)) FROM CLIENTES C WHERE C.EMPRESA = B.EMPRESA AND C.CODIGO = B.CODCLIENTE) WHERE B.EMPRESA = 1"));
    // Runs after the loop because it updates the accounts inserted there and reads each customer's
    // creation date. The signing date is the earlier of that date and 250 days ago. trips() goes
    // back 241 days at most, 239 plus a draw of up to 2, so a longer trip history needs a larger
    // number here. The reference is built from customer and account: customer 7 gets
    // VLMR-000007-1.
    mandato.bind("LIM", today.addDays(-250)).execute();
    counts.clientes = nCli;
}

// Distance-band and route tariffs of the first customers.
void DemoFill::tariffs()
{
    db::Query h(tr, QStringLiteral("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, "
                                   "CLIENTE) VALUES (1, :I, :A, :FI, :FF, :D, :C)"));
    db::Query km(tr, QStringLiteral("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, "
                                    "UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) VALUES (1, :C, :T, :L, :K0, :K1, :U, :P1, :P2, :P3)"));
    db::Query od(tr, QStringLiteral("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, "
                                    "CODDESTINO, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) VALUES (1, :C, :T, :L, 1, :D, 0, :P1, :P2, :P3)"));
    // Ten tariffs per unit of scale, given to customers 1 onwards. The tariff's id is the
    // customer's number, and the band and route rows refer to it by that same number.
    const int nTar = 10 * scale_;
    for (int i = 1; i <= nTar && i <= nCli; ++i) {
        h.bind("I", i).bind("A", today.year()).bind("FI", QDate(today.year(), 1, 1)).bind("FF", QDate(today.year(), 12, 31))
            .bind("D", QStringLiteral("Tarifa %1 cliente %2").arg(today.year()).arg(i)).bind("C", i).execute();
        const int bands[][2] = {{0, 50}, {51, 150}, {151, 400}, {401, 2000}};
        for (int b = 0; b < 4; ++b) {
            // The two short bands have a fixed price and the two long ones a price per kilometre,
            // marked by :U as 0 or 1. The bases come out as 180, 300, 1.25 and 1.20. The second
            // and third columns are 25 % and 40 % dearer, so 1.25 becomes 1.5625 and 1.75; four
            // decimals are written so that 1.5625 is not cut.
            const double base = b < 2 ? 180 + b * 120 : 1.35 - b * 0.05;
            km.bind("C", i).bind("T", i).bind("L", b + 1).bind("K0", bands[b][0]).bind("K1", bands[b][1])
                .bind("U", b < 2 ? 0 : 1).bind("P1", money(QString::number(base, 'f', 4)))
                .bind("P2", money(QString::number(base * 1.25, 'f', 4)))
                .bind("P3", money(QString::number(base * 1.4, 'f', 4))).execute();
        }
        for (int dcod = 2; dcod <= 8; ++dcod) {
            // The destination code is one more than its index, hence the minus one. Sagunto, 30 km
            // away, costs 120 + 60 = 180, then 225 and 270 in the dearer columns. The arithmetic
            // is in whole numbers: Riba-roja starts at 170 and its second price is 212, not 212.5.
            const int base = 120 + kTownKm[dcod - 1] * 2;
            od.bind("C", i).bind("T", i).bind("L", dcod - 1).bind("D", dcod)
                .bind("P1", money(QString::number(base)))
                .bind("P2", money(QString::number(base * 5 / 4)))
                .bind("P3", money(QString::number(base * 3 / 2))).execute();
        }
    }
}

// Trips of the last months, numbered per year from 1.
void DemoFill::trips()
{
    const int nViajes = 300 * scale_;
    viajes.reserve(nViajes);
    db::Query v(tr, QStringLiteral(
        "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, MODO, MOVIMIENTOTIPO, CLAVE, DELEGACION, USUARIO, ESTADO, "
        "CODCLIENTE, CODTRANSPORTISTA, CODCONDUCTOR, VEHICULOADMISIONCODIGO, REMOLQUE, TRANSPORTECEDIDO, KILOMETROS, "
        "POBCARGA, POBDESCARGA, ORIGENEMPRESANOMBRE, DESTINOEMPRESANOMBRE, ORIGENCIUDADNOMBRE, DESTINOCIUDADNOMBRE, "
        "ORIGENCODIGOPOSTAL, DESTINOCODIGOPOSTAL, ORIGENPROVINCIA, DESTINOPROVINCIA, ORIGENPAISCODIGO, DESTINOPAISCODIGO, "
        "FECHAESTIMADACARGA, FECHAESTIMADAENTREGA, MERCANCIADESCRIPCION, MERCANCIAPESO, BULTOSNUM, CONTENEDOR, "
        "CONTENEDORTIPO, CUBACONTENEDOR, ORDERCLIENTE, DESCUENTO, INCREMENTO, RE, IRPF, SEGUROPORCENTAJE, SEGUROMINIMO, "
        "BASE1, TIPOIMPUESTO1, TIPOIVA1, IVA1, SUBTOTAL1, SUBTOTAL, TOTALIMPUESTO1, BASEIMPONIBLE, IVATOTAL, RETOTAL, "
        "IRPFTOTAL, TOTAL, COMISIONTRANSPORTISTA, COMISIONCONDUCTOR, DOCUMENTACIONDEVUELTA, ENGANCHE) "
        "VALUES (1, :A, :C, :F, 2, :MOV, 0, :DEL, :U, :E, :CLI, :TR, :CO, :VE, :RE, 0, :KM, :PC, :PD, :ON, :DN, :PC, :PD, "
        ":OCP, :DCP, :OP, :DP, 'ES', 'ES', :FEC, :FEE, :MER, :PESO, :BUL, :CONT, :CT, 'CONTENEDOR', :ORD, 0, 0, 0, 0, 0, 0, "
        ":BASE, 1, 21, :IVA, :TOT, :TOT, :IVA, :BASE, :IVA, 0, 0, :TOT, :CTR, :CCO, :DOC, 0)"));
    db::Query l(tr, QStringLiteral(
        "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, NOMBREEMPCARGADESCARGA, "
        "LOCALIDADEMPCARGADESCARGA, CODPOSTALEMPCARGADESCARGA, PAISEMPCARGADESCARGA, FECHAESTIMADA, NOMBREEMPDESCARGA, "
        "LOCALIDADDESCARGA, CODPOSTALDESCARGA, PAISDESCARGA, FECHAESTIMADADESCARGA, TIPOCARGA, TIPOCONCEPTO, CONCEPTO, "
        "MOSTRARENLISTADOS, TIPOTARIFA, TIPOUNIDADES, KILOMETROS, IMPORTE, PRECIOUNITARIO, DESCUENTO, TIPOIVA, "
        "TIPOIMPUESTO, SUPLIDOS, BULTOSNUM, PESO, TOTALIMPORTE, TOTALCONINCREMENTO, TRANSPORTISTA, VEHICULO, CONDUCTOR, "
        "PRECIOTRANSPORTISTA, CANTIDADTRANSPORTISTA, TOTALTRANSPORTISTA, TOTALTRANSPORTISTACONINCREMENTO) "
        "VALUES (1, :A, :C, :N, :N, :ON, :PC, :OCP, 'ES', :FEC, :DN, :PD, :DCP, 'ES', :FEE, :TC, 'POR', :CON, 1, "
        "'Trayecto', 'Viaje', 1, :IMP, 1, 0, 21, 1, 0, :BUL, :PESO, :IMP, :IMP, :TR, :VE, :CO, :PT, 1, :PT, :PT)"));
    // Last number given in each year. A year not seen yet starts at 0, so its first trip gets
    // number 1.
    QHash<int, int> numero;
    // Movement kinds as the trip window and the port mappers store them; a national trip has none.
    const char* movs[] = {"Trasla", "Export", "Import", nullptr};
    for (int i = 0; i < nViajes; ++i) {
        // Trips are made from the newest to the oldest, spread over 240 days. With 300 trips,
        // number 0 falls on one of the last three days and number 150 is 120 to 122 days old.
        // Within a year the lower trip numbers therefore belong to the later dates.
        const QDate f = today.addDays(-(i * 240 / nViajes) - r.in(0, 2));
        const int ano = f.year();
        const int cod = ++numero[ano];
        const int cli = r.in(1, nCli);
        // About six trips in ten go to the own fleet. Carriers 2 onwards share the others.
        const int tr_ = r.chance(60) ? 1 : r.in(2, nTrans);
        // About seven in ten start at the port, index 0; the others start anywhere. The
        // destination is drawn from 1, and if it equals the origin the next town is taken, with 29
        // wrapping round to 0. That correction is repeated for the town and for the distance, and
        // both must choose the same index.
        const int o = r.chance(70) ? 0 : r.in(0, 29), d = r.in(1, 29);
        const Town& to = kTowns[o];
        const Town& td = kTowns[d == o ? (d + 1) % 30 : d];
        // The distance is approximated by the difference between the two towns' distances to
        // Valencia, plus 15 so that it is never zero. From the port to Madrid it is 355 + 15 =
        // 370; between Gandia and Castellón it is 7 + 15 = 22.
        const int km = std::abs(kTownKm[o] - kTownKm[d == o ? (d + 1) % 30 : d]) + 15;
        const int nLin = r.in(1, 3);
        Currency base;
        Currency carrier;
        // Prices are drawn before the trip is inserted because its row holds the totals. The lines
        // written later take them from this list, so the lines add up to the trip's base.
        QList<std::pair<Currency, Currency>> prices;
        for (int n = 0; n < nLin; ++n) {
            // The first line is the haulage and follows the distance; the others are small extras
            // of 25 to 90 for which the carrier is paid nothing. With 370 km the customer pays 150
            // + 481 = 631 and the carrier gets 82 % of it, 517 after whole-number division.
            const Currency imp = money(QString::number(n == 0 ? 150 + km * 13 / 10 : r.in(25, 90)));
            const Currency pt = money(QString::number(n == 0 ? (150 + km * 13 / 10) * 82 / 100 : 0));
            prices.append({imp, pt});
            base = base + imp;
            carrier = carrier + pt;
        }
        // The raw value 2100 is the factor 0.21 with four decimals, the 21 % written as TIPOIVA1
        // in the statement. A base of 631 gives 132.51 of VAT and a total of 763.51.
        const Currency iva = (base * Currency::fromRaw(2100)).rounded(2);
        // Only the own fleet has a driver and vehicles on the trip; for another carrier 0 stands
        // for none and is stored as NULL.
        const int cond = tr_ == 1 ? r.in(1, std::max(1, nCond / 2)) : 0;
        // Doubling and subtracting one gives odd numbers, the tractors, and the trailer is the
        // next number up. At scale 1 the draw of 1 to 5 gives tractors 1 to 9 and trailers 2 to
        // 10, all within the half of the vehicles that vehicles() gives to carrier 1.
        const int veh = tr_ == 1 ? r.in(1, std::max(1, nVeh / 4)) * 2 - 1 : 0;
        const QDateTime carga(f, QTime(r.in(6, 14), 0));
        // Two hours plus one for every full 70 km: a trip of 370 km is due seven hours after
        // loading.
        const QDateTime entrega = carga.addSecs(3600 * (2 + km / 70));
        const int peso = r.in(4000, 26000);
        // Trips more than three days old are delivered; newer ones are pending, assigned or under
        // way. invoices() bills delivered trips only, so this line also decides what can be
        // invoiced.
        const int estado = f < today.addDays(-3) ? 4 : r.in(1, 3);
        const int delegacion = r.in(1, 3);
        // Every fourth trip stores NULL as its movement, the national kind. The returned-documents
        // flag is drawn for delivered trips alone, so the state also affects how many random
        // numbers a trip uses.
        v.bind("A", ano).bind("C", cod).bind("F", f).bind("MOV", movs[i % 4] ? db::Value(QString::fromLatin1(movs[i % 4])) : db::Value(db::Null{})).bind("DEL", delegacion)
            .bind("U", r.in(1, 5)).bind("E", estado).bind("CLI", cli).bind("TR", tr_)
            .bind("CO", cond ? db::Value(qint64(cond)) : db::Value(db::Null{}))
            .bind("VE", veh ? db::Value(qint64(veh)) : db::Value(db::Null{}))
            .bind("RE", veh ? db::Value(qint64(veh + 1)) : db::Value(db::Null{})).bind("KM", km)
            .bind("PC", to.nombre).bind("PD", td.nombre).bind("ON", o == 0 ? "Terminal Valencia Puerto" : "Almacén origen")
            .bind("DN", QStringLiteral("Cliente %1").arg(cli)).bind("OCP", to.cp).bind("DCP", td.cp)
            .bind("OP", to.provincia).bind("DP", td.provincia).bind("FEC", carga).bind("FEE", entrega)
            .bind("MER", r.pick(kMercancias)).bind("PESO", money(QString::number(peso)))
            .bind("BUL", r.in(1, 33)).bind("CONT", contenedor(r)).bind("CT", r.in(1, 3))
            .bind("ORD", QStringLiteral("PED-%1").arg(r.in(10000, 99999)))
            .bind("BASE", base).bind("IVA", iva).bind("TOT", base + iva).bind("CTR", carrier)
            .bind("CCO", Currency()).bind("DOC", estado == 4 && r.chance(70) ? 1 : 0);
        v.execute();
        // The values are given by position, so the order of the fields in Viaje must not change
        // without changing this line. The fifth one, the delivered flag, has to follow the same
        // state that was stored in the row.
        Viaje viaje{ano, cod, cli, f, estado == 4, QString(), {}, delegacion};
        for (int n = 0; n < nLin; ++n) {
            l.bind("A", ano).bind("C", cod).bind("N", n + 1).bind("ON", o == 0 ? "Terminal Valencia Puerto" : "Almacén origen")
                .bind("PC", to.nombre).bind("OCP", to.cp).bind("FEC", carga)
                .bind("DN", QStringLiteral("Cliente %1").arg(cli)).bind("PD", td.nombre).bind("DCP", td.cp)
                .bind("FEE", entrega).bind("TC", n == 0 ? "CARGA" : "OTROS")
                .bind("CON", n == 0 ? QStringLiteral("Transporte %1 - %2").arg(to.nombre, td.nombre)
                                    : QString::fromUtf8(n == 1 ? "Espera en carga" : "Peaje"))
                .bind("IMP", prices[n].first).bind("BUL", r.in(1, 33))
                .bind("PESO", money(QString::number(n == 0 ? peso : 0))).bind("TR", tr_)
                .bind("VE", veh ? db::Value(qint64(veh)) : db::Value(db::Null{}))
                .bind("CO", cond ? db::Value(qint64(cond)) : db::Value(db::Null{})).bind("PT", prices[n].second);
            l.execute();
            // invoices() builds its lines from this copy and finds the stored row again by its
            // number. Number, price and concept must therefore equal what was just inserted,
            // including the choice between the waiting and toll texts.
            viaje.lineas.push_back({n + 1, prices[n].first,
                                    n == 0 ? QStringLiteral("Transporte %1 - %2").arg(to.nombre, td.nombre)
                                           : QString::fromUtf8(n == 1 ? "Espera en carga" : "Peaje")});
            ++counts.lineas;
        }
        viajes.push_back(std::move(viaje));
    }
    counts.viajes = nViajes;
}

// Invoices: the delivered trips of a customer in one calendar month, oldest first, series "T".
void DemoFill::invoices()
{
    db::Query h(tr, QStringLiteral(
        "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, "
        "CLICODIGOPOSTAL, CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF, CLIPAIS, SUBTOTAL1, BASE1, TIPOIVA1, TIPOIMPUESTO1, "
        "IVA1, TOTALIMPUESTO1, SUBTOTAL, BASEIMPONIBLE, IVATOTAL, RE, RETOTAL, IRPF, IRPFTOTAL, DESCUENTO, TOTAL, "
        "PAGADO, FECHACOBRO, CUENTABANCO, FECHAVENCIMIENTO, FECHAOPERACION, FECHASERVICIO, DELEGACIONPROPIA, "
        "SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, SIIINFORMAR, TOTALIMPUESTO2, TOTALIMPUESTO3, TOTALIMPUESTO4, "
        "DESCUENTOIMPORTE1, RE1, TOTALSEGURO, TOTALSUPLIDO, SIIEJERCICIO, SIIPERIODO, SIIDESCRIPCIONOPERACION) "
        "VALUES (1, :A, 'T', :N, :F, :FP, :C, :R, :D, :CP, :L, :P, :NIF, 'España', :B, :B, 21, 1, :I, :I, :B, :B, :I, "
        "0, 0, 0, 0, 0, :T, :PAG, :FC, 1, :V, :F, :F, :DEL, 'F1', '01', 1, 0, 0, 0, 0, 0, 0, 0, :SE, :SP, "
        "(SELECT SIIEMITIDADESCRIPCIONOPERACION FROM EMPRESAS WHERE CODIGO = 1))"));
    db::Query fl(tr, QStringLiteral(
        "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, TIPOALBARAN, ALBANO, ALBNUMERO, "
        "ALBNUMEROLINEA, ALBFECHA, CONCEPTO, UNIDADES, TIPOUNIDADES, PRECIO, SUBTOTAL, DESCUENTO, DESCUENTOIMPORTE, "
        "IMPORTE, TIPOIVA, TIPOIMPUESTO, SUPLIDO, IMPRIMIBLE, TIPOCONCEPTO) "
        "VALUES (1, :A, 'T', :N, :L, :L, 'TRANSPORTE', :VA, :VC, :VL, :VF, :CON, 1, 'Viaje', :P, :P, 0, 0, :P, 21, 1, 0, 1, 'POR')"));
    db::Query vt(tr, QStringLiteral(
        "INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, VTOREAL, "
        "FORMAPAGO, PLAZOPAGO, IMPORTE, BANCO) VALUES (1, :A, 'T', :N, 1, :V, :VR, :FP, :D, :T, 1)"));
    // Writes the invoice's key into the trip's line, which is what ties a billed trip to its
    // invoice from the trip's side.
    db::Query mark(tr, QStringLiteral(
        "UPDATE VIAJESLINEAS SET FACTURAANO = :A, FACTURASERIE = 'T', FACTURANUMERO = :N "
        "WHERE EMPRESA = 1 AND ANO = :VA AND CODVIAJE = :VC AND NUMEROLINEA = :VL"));
    // The key turns year and month into one running number, so that December 2023 gives 24288 and
    // January 2024 gives 24289. QMap keeps its keys sorted, so walking it goes from the oldest
    // month to the newest and by customer within a month. The stored pointers lead into viajes,
    // which must not grow or be reordered while this function runs.
    QMap<std::pair<int, int>, std::vector<const Viaje*>> grupos; // (month index, customer) -> trips
    // Trips of the last 20 days are left out even when delivered, so that there is still work
    // waiting to be invoiced.
    for (const Viaje& v : viajes)
        if (v.entregado && v.fecha < today.addDays(-20))
            grupos[{v.fecha.year() * 12 + v.fecha.month(), v.cliente}].push_back(&v);
    // Groups spread evenly from the oldest to the newest month, so that the recent invoices are
    // still open whatever the day the company is built for.
    const int nFacturas = 40 * scale_;
    std::vector<QMap<std::pair<int, int>, std::vector<const Viaje*>>::const_iterator> elegidos;
    {
        const qsizetype total = grupos.size();
        // With fewer groups than invoices wanted, each group is used once; with no groups at all
        // the loop below does nothing.
        const qsizetype n = std::min<qsizetype>(total, nFacturas);
        auto it = grupos.cbegin();
        qsizetype pos = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // The first pick is the oldest group and the last pick the newest. With 100 groups and
            // 40 invoices, i = 1 gives 99 / 39 = 2 and i = 39 gives 99. As n is never above total,
            // the step is at least one and no group is taken twice. The case n == 1 avoids a
            // division by zero and takes the newest group.
            const qsizetype destino = n == 1 ? total - 1 : i * (total - 1) / (n - 1);
            // A map iterator can only go one step at a time, so pos remembers where it stands and
            // it moves on from there instead of starting again for each pick.
            for (; pos < destino; ++pos) ++it;
            elegidos.push_back(it);
        }
    }
    // Invoices are numbered per year. Since the groups come oldest first, a higher number within a
    // year never has an earlier date.
    QHash<int, int> numero;
    // Indexed by the customer's payment term, with element 0 as filler. The values must match the
    // days paymentTerms() stores for terms 1 to 3.
    const int dias[] = {0, 30, 60, 30};
    const int medios[] = {0, 1, 1, 4}; // a due item carries the payment instrument of its term
    for (const auto& it : elegidos) {
        const auto& trips = it.value();
        const Viaje* last = trips.back();
        // An invoice is dated on the last day of its trips' month, found as the first of the next
        // month less one day, which handles short months and leap years. For a month still running
        // it is dated today, so that no invoice lies in the future. All trips of a group share the
        // month, so any of them would give the same date.
        const QDate fecha = QDate(last->fecha.year(), last->fecha.month(), 1).addMonths(1).addDays(-1) < today
                                ? QDate(last->fecha.year(), last->fecha.month(), 1).addMonths(1).addDays(-1)
                                : today;
        const int ano = fecha.year();
        const int num = ++numero[ano];
        const Cliente& k = clientes[it.key().second];
        Currency base;
        int lin = 0;
        for (const Viaje* v : trips)
            for (const LineaViaje& l : v->lineas) {
                // The header and the due item need the total, so the base is added up while the
                // lines are written and those two rows follow after the loop. The line counter
                // runs on across the invoice's trips, which keeps the line codes unique within it.
                base += l.importe;
                fl.bind("A", ano).bind("N", num).bind("L", ++lin).bind("VA", v->ano).bind("VC", v->codigo)
                    .bind("VL", l.numero).bind("VF", QDateTime(v->fecha, QTime(0, 0))).bind("CON", l.concepto)
                    .bind("P", l.importe).execute();
                mark.bind("A", ano).bind("N", num).bind("VA", v->ano).bind("VC", v->codigo).bind("VL", l.numero).execute();
            }
        const Currency iva = (base * Currency::fromRaw(2100)).rounded(2);
        const Currency total = base + iva;
        const QDate vto = fecha.addDays(dias[k.formaPago]);
        // An invoice counts as collected when it fell due more than five days ago. On 60-day terms
        // one dated 70 days ago is paid, while one dated 62 days ago, due two days ago, is still
        // open and overdue. The same flag decides the paid mark, the collection date and the real
        // date of the due item, so the three always agree.
        const bool pagada = vto < today.addDays(-5);
        h.bind("A", ano).bind("N", num).bind("F", QDateTime(fecha, QTime(0, 0))).bind("FP", k.formaPago)
            .bind("C", it.key().second).bind("R", k.razon).bind("D", k.direccion).bind("CP", k.cp)
            .bind("L", k.localidad).bind("P", k.provincia).bind("NIF", k.nif).bind("B", base).bind("I", iva)
            .bind("T", total).bind("PAG", pagada ? "T" : "F")
            .bind("FC", pagada ? db::Value(QDateTime(vto, QTime(0, 0))) : db::Value(db::Null{})).bind("V", vto)
            // The branch of its last trip; the tax period of its date, as the invoice window gives them.
            .bind("DEL", last->delegacion).bind("SE", fecha.year()).bind("SP", QStringLiteral("%1").arg(fecha.month(), 2, 10, QChar('0')));
        h.execute();
        // The whole total goes into a single due item, number 1, without instalments.
        vt.bind("A", ano).bind("N", num).bind("V", vto).bind("VR", pagada ? db::Value(vto) : db::Value(db::Null{}))
            .bind("FP", medios[k.formaPago]).bind("D", dias[k.formaPago])
            .bind("T", total).execute();
        ++counts.facturas;
    }
}

// A scale below 1 becomes 1, so there is always at least one unit of data, and an invalid date
// becomes the current day. Passing a fixed valid date is what makes two runs give the same dates.
DemoGenerator::DemoGenerator(int scale, QString folders, QDate hoy)
    : scale_(scale < 1 ? 1 : scale), folders_(std::move(folders)), hoy_(hoy.isValid() ? hoy : reloj::hoy())
{
}

// Creditors (services, general expenses) and suppliers (goods, fuel stations) in one code
// sequence; drawn last, so the earlier tables keep their data.
void DemoFill::creditorsAndSuppliers()
{
    // The two flags are stored as they are: acreedor splits creditors from suppliers and
    // gasolinera marks the fuel stations.
    struct Tercero {
        const char* nombre;
        int acreedor;
        int gasolinera;
        const char* contacto;
        const char* cuenta;   // the expense sub-account of its invoices
    };
    // This list has ten entries whatever the scale, and a party's code is its position. The
    // expense accounts and names are fixed; address, phone and tax number are made up on each run
    // from the shared source.
    const Tercero terceros[] = {
        {"Gestoría Portuaria Levante", 1, 0, "Amparo Ferrer", "623000000"}, {"Seguros Mediterráneo", 1, 0, "Julio Serra", "625000000"},
        {"Talleres Hermanos Roig", 0, 0, "Vicente Roig", "622000000"},      {"Estación de Servicio Puerto", 0, 1, "Pilar Marco", "602000000"},
        {"Asesoría Laboral Turia", 1, 0, "Rosa Llorens", "623000000"},      {"Neumáticos del Grao", 0, 0, "Andrés Vidal", "602000000"},
        {"Telefonía Costa", 1, 0, "Marta Soler", "629000000"},              {"Combustibles La Marina", 0, 1, "Jorge Climent", "602000000"},
        {"Limpiezas Industriales Sagunto", 1, 0, "Lucía Peris", "629000000"}, {"Autopistas del Levante", 1, 0, "Carlos Ribes", "629000000"}};
    db::Query k(tr, QStringLiteral("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, :P, 1, :C)"));
    db::Query q(tr, QStringLiteral(
        "INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, LOCALIDAD, PROVINCIA, "
        "CODPOSTAL, PAIS, PAISCODIGO, TELEFONO, EMAIL, PERSONACONTACTO, ESACREEDOR, TIPOIVA, TIPORE, TIPOIRPF, CLASEIVA, "
        "TIPOIMPUESTO, FORMAPAGO, ESGASOLINERA) VALUES (1, :C, :NIF, :N, :R, :TV, :D, :NUM, :L, :P, :CP, 'España', 'ES', :T, :E, "
        ":PC, :A, :IVA, 0, 0, 'GEN', 1, 1, :G)"));
    int codigo = 0;
    for (const Tercero& t : terceros) {
        const Town& town = kTowns[r.in(0, 29)];
        const QString nombre = QString::fromUtf8(t.nombre);
        ++codigo;
        // The 900 keeps these tax numbers clear of the customers' and carriers' sequences.
        q.bind("C", codigo).bind("NIF", cifEmpresa(r, 900 + codigo)).bind("N", nombre).bind("R", nombre + QStringLiteral(", S.L."))
            .bind("TV", r.pick(kVias)).bind("D", r.pick(kCalles)).bind("NUM", r.in(1, 120)).bind("L", town.nombre)
            .bind("P", town.provincia).bind("CP", town.cp).bind("T", telefono(r, false))
            .bind("E", QStringLiteral("administracion@%1.es").arg(slug(nombre).left(24))).bind("PC", QString::fromUtf8(t.contacto))
            .bind("A", t.acreedor).bind("IVA", money("21")).bind("G", t.gasolinera).execute();
        k.bind("P", codigo).bind("C", t.cuenta).execute();
    }
}

// Looks the login up in the demo's own user list, not in the database. The comparison respects
// case, and an unknown login gives an empty text instead of an error, so the caller has to check
// for it.
QString demoPassword(const QString& login)
{
    for (const DemoUser& u : kDemoUsers)
        if (login == QLatin1String(u.login)) return QString::fromUtf8(u.clave);
    return {};
}

DemoCounts DemoGenerator::fill(db::Connection& connection)
{
    // Runs on the connection before the transaction opens, so its work is not part of what is
    // committed below. users() later updates the administrator's row and expects it to be there.
    PreparaSeguridadBD(connection);
    db::Transaction tr(connection);
    // DemoFill keeps references to the transaction and to the folder text, so both must outlive
    // it; here they last until the function returns.
    DemoFill f(tr, scale_, folders_, hoy_);
    // The order carries two dependencies. Rows refer to earlier ones: trips need carriers,
    // vehicles, drivers and customers, and invoices need the trips in memory. And the shared
    // random source makes each function's data depend on the draws before it, so a new function
    // that uses it belongs after creditorsAndSuppliers().
    f.company();
    f.reportModels();
    f.users();
    f.towns();
    f.distances();
    f.branches();
    f.bankAccounts();
    f.paymentTerms();
    f.transportStates();
    f.incidentAndExpenseTypes();
    f.carriers();
    f.vehicles();
    f.drivers();
    f.customers();
    f.tariffs();
    f.trips();
    f.invoices();
    f.creditorsAndSuppliers();
    f.treasury();
    f.operations();
    f.portMessages();
    f.documents();
    // The only commit of the run: an exception in one of the functions above leaves it unreached,
    // so a half-filled company is never committed.
    tr.commit();
    return f.counts;
}

QString DemoGenerator::companyFolder(const QString& databasePath) { return TCarpetasEmpresa::Raiz(databasePath); }

void DemoGenerator::createCompanyFolders(const QString& folder)
{
    // Turns whatever standard exception the folder code throws into a runtime_error with the same
    // message, the type ensure also throws for an unreadable schema.
    try {
        TCarpetasEmpresa::En(folder).Crea();
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

bool DemoGenerator::ensure(const QString& path, const QString& schemaPath, int scale, QDate hoy)
{
    // An existing file is left exactly as it is and the answer is false; its contents are not
    // looked at, so a different scale or date has no effect on it.
    if (QFileInfo::exists(path))
        return false;
    // The schema is read before a folder or database is created, so a wrong path fails without
    // leaving anything behind.
    QFile script(schemaPath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("No se puede leer el esquema %1").arg(schemaPath).toStdString());
    const QString text = QString::fromUtf8(script.readAll());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The folder is derived from the final database path, not from the temporary name used while
    // building, because fill stores it in the company's settings.
    const QString folders = companyFolder(path);
    createCompanyFolders(folders);
    db::ConnectionParams params;
    params.path = path;
    // Built under a temporary name and moved into place when complete; a second builder waits.
    return db::buildDatabase(params, [&](db::Connection& c) {
        // The tables come from this script, so it has to finish before the fill starts.
        db::ScriptRunner::run(c, text);
        DemoGenerator(scale, folders, hoy).fill(c);
    });
}

} // namespace tools
