// Two clerks on one record, each on a connection of their own, over the demo company with the
// program's own assembly: the one who saves second is refused, whatever field each changed,
// and the first clerk's change stays; opened again, the second clerk's change goes through
// without undoing the first. The program's own writes to a record a clerk holds are no
// conflict.
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "logistics/Logistica.h"
#include "logistics/Transitario.h"
#include "masterdata/Clientes.h"
#include "masterdata/Transportistas.h"
#include "sales/DModFacturas.h"
#include "treasury/DModCobro.h"
#include "treasury/DModFacturasAjenas.h"
#include "db/RowConflict.h"
#include "trips/DModViajes.h"
#include "trips/ui/VentanaViaje.h"

namespace {

const QString kAviso = QStringLiteral("Otro usuario ha modificado o eliminado el registro mientras lo editaba. "
                                      "Cancele y vuelva a abrirlo para ver sus datos actuales.");

// One record open in one clerk's module.
struct Ficha {
    virtual ~Ficha() = default;
    virtual void cambia(const QString& campo, const QString& valor) = 0;
    // Saves as the record's window does; what the clerk is told when refused, else empty.
    virtual QString guarda() = 0;
};

// What a module that tells through the message boxes told during `f`.
QString avisos(ScriptedDialogs& dialogs, const std::function<bool()>& f)
{
    dialogs.shown.clear();
    const bool ok = f();
    MuestraMensajePendiente();
    if (ok) return QString();
    return dialogs.shown.isEmpty() ? QStringLiteral("(rechazado sin aviso)") : dialogs.shown.last().text;
}

// What the edit window shows for a database error of a module that throws it.
QString errorDe(const std::function<void()>& f)
{
    try {
        f();
        return QString();
    } catch (const db::Error& e) {
        return TextoErrorBaseDatos(e);
    } catch (const std::exception& e) {
        return TextoErrorUsuario(e);
    }
}

struct FichaCliente : Ficha {
    FichaCliente(TContextoSesion& s, ScriptedDialogs& d, const QVariantMap& k) : m(s), dialogs(d)
    {
        EXPECT_TRUE(m.ModificaCliente(k.value("CODIGO").toInt()));
    }
    void cambia(const QString& c, const QString& v) override { m.Cliente().setValue(c, v); }
    QString guarda() override { return avisos(dialogs, [&] { return m.GuardarCliente(); }); }
    masterdata::TDMClientes m;
    ScriptedDialogs& dialogs;
};

struct FichaTransportista : Ficha {
    FichaTransportista(TContextoSesion& s, ScriptedDialogs& d, const QVariantMap& k) : m(s), dialogs(d)
    {
        EXPECT_TRUE(m.Modifica(k.value("CODIGO").toInt()));
    }
    void cambia(const QString& c, const QString& v) override { m.Transportista().setValue(c, v); }
    QString guarda() override { return avisos(dialogs, [&] { return m.Guardar(); }); }
    masterdata::TDMTransportistas m;
    ScriptedDialogs& dialogs;
};

struct FichaFactura : Ficha {
    FichaFactura(TContextoSesion& s, ScriptedDialogs&, const QVariantMap& k) : m(s)
    {
        EXPECT_TRUE(m.AbreFactura(k.value("ANO").toInt(), k.value("SERIE").toString(), k.value("NUMERO").toInt()));
        m.EditaFactura();
    }
    void cambia(const QString& c, const QString& v) override { m.Factura().setValue(c, v); }
    QString guarda() override { return errorDe([&] { m.Guarda(); }); }
    TDMFacturas m;
};

struct FichaFacturaRecibida : Ficha {
    FichaFacturaRecibida(TContextoSesion& s, ScriptedDialogs&, const QVariantMap& k) : m(s)
    {
        EXPECT_TRUE(m.AbreFactura(k.value("ANO").toInt(), k.value("SERIE").toString(), k.value("NUMERO").toInt()));
        m.EditaFactura();
    }
    void cambia(const QString& c, const QString& v) override { m.FacRec().setValue(c, v); }
    QString guarda() override { return errorDe([&] { m.Guarda(); }); }
    TDMFacturasAjenas m;
};

struct FichaCobro : Ficha {
    FichaCobro(TContextoSesion& s, ScriptedDialogs& d, const QVariantMap& k) : m(s), dialogs(d)
    {
        EXPECT_TRUE(m.AbreCobro(k.value("CODIGO").toInt()));
        m.EditaCobro();
    }
    void cambia(const QString& c, const QString& v) override { m.Cobro().setValue(c, v); }
    QString guarda() override { return avisos(dialogs, [&] { return m.GuardarCobro(QString(), false); }); }
    TDMCobCobro m;
    ScriptedDialogs& dialogs;
};

// Trips read and write in one snapshot, and their record is checked whole: the engine or the
// check refuses the second save (the trip window tells it in its own words).
struct FichaViaje : Ficha {
    FichaViaje(TContextoSesion& s, ScriptedDialogs&, const QVariantMap& k) : m(s)
    {
        EXPECT_TRUE(m.AbreViaje(k.value("ANO").toInt(), k.value("CODIGO").toInt()));
        m.EditaViaje();
    }
    void cambia(const QString& c, const QString& v) override { m.Viajes().setValue(c, v); }
    QString guarda() override
    {
        try {
            m.Guarda();
            return QString();
        } catch (const db::Error& e) {
            if (m.TransacViajes().isActive()) m.TransacViajes().rollback();
            return e.hasCode(db::codes::kUpdateConflict) || e.hasCode(db::codes::kDeadlock) || db::isChangedByOtherUser(e)
                       ? kAviso
                       : TextoErrorBaseDatos(e);
        }
    }
    TDMViajes m;
};

struct FichaLogistica : Ficha {
    FichaLogistica(TContextoSesion& s, ScriptedDialogs&, const QVariantMap& k) : m(s.Conexion(), s.Empresa())
    {
        EXPECT_TRUE(m.Modificar(k.value("ANO").toInt(), k.value("CODIGO").toInt()));
    }
    void cambia(const QString& c, const QString& v) override
    {
        if (c == QLatin1String("OBSERVACIONES") || c == QLatin1String("DIASFACTURADOS")) m.Fichero().setValue(c, v);
        else ADD_FAILURE() << c.toStdString();
    }
    QString guarda() override { return errorDe([&] { m.GuardarLogistica(); }); }
    logistics::TDMLogistica m;
};

struct FichaDua : Ficha {
    FichaDua(TContextoSesion& s, ScriptedDialogs&, const QVariantMap& k) : m(s.Conexion(), s.Empresa())
    {
        EXPECT_TRUE(m.Modificar(k.value("ANO").toString(), k.value("CODIGO").toInt()));
    }
    void cambia(const QString& c, const QString& v) override
    {
        if (c == QLatin1String("BUQUE") || c == QLatin1String("DESTINATARIO")) m.Dua().setValue(c, v);
        else ADD_FAILURE() << c.toStdString();
    }
    QString guarda() override
    {
        return errorDe([&] {
            if (!m.GuardarDua()) throw db::Error(QStringLiteral("no guardada"));
        });
    }
    logistics::TDMDuas m;
};

using Abre = std::function<std::unique_ptr<Ficha>(TContextoSesion&, ScriptedDialogs&, const QVariantMap&)>;

template <class F>
Abre abre()
{
    return [](TContextoSesion& s, ScriptedDialogs& d, const QVariantMap& k) -> std::unique_ptr<Ficha> {
        return std::make_unique<F>(s, d, k);
    };
}

struct Clase {
    const char* nombre;
    const char* tabla;
    QStringList clave;
    const char* condicion; // which demo record
    Abre abre;
    const char* campoA;
    const char* campoB;
    const char* valorA1; // the first clerk's values
    const char* valorB1;
    const char* valorB2; // the second clerk's value
};

class DosUsuarios : public ProgramaDemo {
protected:
    void SetUp() override
    {
        ProgramaDemo::SetUp();
        if (HasFatalFailure()) return;
        otra.open(database.params());
        segunda = std::make_unique<TContextoSesion>(otra, otra);
        segunda->EstableceEmpresa(dm.Contexto().Empresa());
    }
    void TearDown() override
    {
        segunda.reset();
        ProgramaDemo::TearDown();
    }
    // The key of the first record of the table that meets the condition.
    QVariantMap registro(const Clase& k)
    {
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE EMPRESA = 1 AND %3 ORDER BY %1")
                           .arg(k.clave.join(QStringLiteral(", ")), QString::fromLatin1(k.tabla), QString::fromLatin1(k.condicion)));
        q.execute();
        QVariantMap clave;
        if (q.next())
            for (int i = 0; i < k.clave.size(); ++i) clave.insert(k.clave[i], q.field(i).asVariant());
        q.close();
        t.commit();
        if (!clave.isEmpty()) clave.insert(QStringLiteral("EMPRESA"), 1);
        return clave;
    }
    QString columna(const Clase& k, const QVariantMap& clave, const char* campo)
    {
        QStringList where;
        for (auto it = clave.begin(); it != clave.end(); ++it) where << QStringLiteral("%1 = :%1").arg(it.key());
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                       .arg(QString::fromLatin1(campo), QString::fromLatin1(k.tabla), where.join(QStringLiteral(" AND "))),
                                   clave)
            .toString();
    }

    db::Connection otra;
    std::unique_ptr<TContextoSesion> segunda;
};

const std::vector<Clase>& clases()
{
    static const std::vector<Clase> c{
        {"cliente", "CLIENTES", {"CODIGO"}, "CODIGO > 0", abre<FichaCliente>(), "TELEFONO", "EMAIL", "961111111",
         "primero@example.com", "segundo@example.com"},
        {"transportista", "TRANSPORTISTAS", {"CODIGO"}, "CODIGO > 0", abre<FichaTransportista>(), "TELEFONO", "EMAIL",
         "962222222", "primero@example.com", "segundo@example.com"},
        {"factura emitida", "FACTURAS", {"ANO", "SERIE", "NUMERO"}, "ASIENTO IS NULL AND SIIESTADOREGISTRO IS NULL",
         abre<FichaFactura>(), "TITULO", "OBSERVACIONES", "Del primero", "Notas del primero", "Notas del segundo"},
        {"factura recibida", "FACTURASAJENAS", {"ANO", "SERIE", "NUMERO"}, "ASIENTO IS NULL AND SIIESTADOREGISTRO IS NULL",
         abre<FichaFacturaRecibida>(), "CONCEPTOGENERAL", "OBSERVACIONES", "Del primero", "Notas del primero",
         "Notas del segundo"},
        {"movimiento de tesorería", "COBRO", {"CODIGO"}, "ASIENTO IS NULL AND REMESA IS NULL AND CANCELADO = 0",
         abre<FichaCobro>(), "PAGARESERIE", "OBSERVACIONES", "A1", "Notas del primero", "Notas del segundo"},
        {"viaje", "VIAJES", {"ANO", "CODIGO"}, "CODIGO > 0", abre<FichaViaje>(), "CLICONTACTO", "CLICONTACTOEMAIL",
         "Del primero", "primero@example.com", "segundo@example.com"},
        {"gestión logística", "LOGISTICA", {"ANO", "CODIGO"},
         "EXISTS (SELECT 1 FROM LOGISTICABULTOS B WHERE B.EMPRESA = LOGISTICA.EMPRESA AND B.ANO = LOGISTICA.ANO "
         "AND B.CODIGO = LOGISTICA.CODIGO)",
         abre<FichaLogistica>(), "DIASFACTURADOS", "OBSERVACIONES", "17", "Notas del primero", "Notas del segundo"},
        {"declaración de aduanas", "DUAS", {"ANO", "CODIGO"}, "CODIGO > 0", abre<FichaDua>(), "BUQUE", "DESTINATARIO",
         "Del primero", "Destinatario primero", "Destinatario segundo"},
    };
    return c;
}

} // namespace

// The first clerk changes field A, the second field B (the phone against the e-mail), and then
// both the same field B.
TEST_F(DosUsuarios, TheSecondToSaveIsRefusedAndTheFirstChangeStays)
{
    struct Paso {
        bool mismoCampo;
    };
    for (const Clase& k : clases()) {
        for (const Paso paso : {Paso{false}, Paso{true}}) {
            SCOPED_TRACE(std::string(k.nombre) + (paso.mismoCampo ? " / same field" : " / other fields"));
            const QVariantMap clave = registro(k);
            ASSERT_FALSE(clave.isEmpty()) << "the demo company has no such record";
            const char* campoPrimero = paso.mismoCampo ? k.campoB : k.campoA;
            const QString valorPrimero = QString::fromUtf8(paso.mismoCampo ? k.valorB1 : k.valorA1);
            const QString antesB = columna(k, clave, k.campoB);
            // Each step writes a value the record does not hold yet.
            const QString valorSegundo = (paso.mismoCampo ? QStringLiteral("otro.") : QString()) + QString::fromUtf8(k.valorB2);
            std::unique_ptr<Ficha> primero = k.abre(dm.Contexto(), dialogs, clave);
            std::unique_ptr<Ficha> segundo = k.abre(*segunda, dialogs, clave);
            primero->cambia(QString::fromLatin1(campoPrimero), valorPrimero);
            ASSERT_EQ(primero->guarda(), QString());
            segundo->cambia(QString::fromLatin1(k.campoB), valorSegundo);
            EXPECT_EQ(segundo->guarda(), kAviso);
            // Pressed again without opening the record again (a new transaction, for a trip a
            // new snapshot): refused again, never laid over the first clerk's change.
            EXPECT_EQ(segundo->guarda(), kAviso) << "a retry is refused until the record is opened again";
            EXPECT_EQ(columna(k, clave, campoPrimero), valorPrimero) << "the first clerk's change stays";
            if (!paso.mismoCampo) EXPECT_EQ(columna(k, clave, k.campoB), antesB) << "nothing of the second clerk's is written";

            segundo.reset();
            segundo = k.abre(*segunda, dialogs, clave);
            segundo->cambia(QString::fromLatin1(k.campoB), valorSegundo);
            EXPECT_EQ(segundo->guarda(), QString()) << "opened again, it saves";
            EXPECT_EQ(columna(k, clave, k.campoB), valorSegundo);
            if (!paso.mismoCampo) EXPECT_EQ(columna(k, clave, campoPrimero), valorPrimero) << "without undoing the first";
        }
    }
}

// Through the trip window: the second clerk, refused because a colleague saved the trip first,
// presses "Aceptar" again and is refused again with the trip's conflict text; the colleague's
// change stays. Opened again, the window shows it and the clerk's change saves.
TEST_F(DosUsuarios, ATripRefusedInItsWindowIsRefusedAgainOnARetry)
{
    const Clase& viaje = clases()[5];
    ASSERT_EQ(QString::fromLatin1(viaje.tabla), QStringLiteral("VIAJES"));
    const QVariantMap clave = registro(viaje);
    ASSERT_FALSE(clave.isEmpty());
    const int ano = clave.value("ANO").toInt(), codigo = clave.value("CODIGO").toInt();
    const QString aviso = QStringLiteral("Otro usuario ha modificado el transporte; no se han podido guardar los cambios.");
    const auto poblacion = [](trips::TfrmViajes& w) {
        QLineEdit* e = w.Frame() && w.Frame()->pobCarga ? w.Frame()->pobCarga : w.findChild<QLineEdit*>(QStringLiteral("POBCARGA"));
        EXPECT_TRUE(e);
        return e;
    };
    auto ventana = std::make_unique<trips::TfrmViajes>(*segunda);
    ASSERT_TRUE(ventana->Modifica(ano, codigo)) << dialogs.texts().join(" | ").toStdString();

    FichaViaje primero(dm.Contexto(), dialogs, clave);
    primero.cambia(QStringLiteral("POBCARGA"), QStringLiteral("Sagunto"));
    ASSERT_EQ(primero.guarda(), QString());

    poblacion(*ventana)->setText(QStringLiteral("Castellón"));
    for (int intento = 1; intento <= 2; ++intento) {
        SCOPED_TRACE(intento);
        dialogs.shown.clear();
        ventana->aceptar->click();
        MuestraMensajePendiente();
        EXPECT_NE(ventana->result(), QDialog::Accepted);
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_TRUE(dialogs.shown.last().text.startsWith(aviso)) << dialogs.shown.last().text.toStdString();
        EXPECT_EQ(columna(viaje, clave, "POBCARGA"), QStringLiteral("Sagunto")) << "the first clerk's change stays";
    }
    ventana->cancelar->click();
    ventana.reset();

    ventana = std::make_unique<trips::TfrmViajes>(*segunda);
    ASSERT_TRUE(ventana->Modifica(ano, codigo));
    EXPECT_EQ(poblacion(*ventana)->text(), QStringLiteral("Sagunto")) << "opened again, the window shows the colleague's change";
    poblacion(*ventana)->setText(QStringLiteral("Castellón"));
    ventana->aceptar->click();
    EXPECT_EQ(ventana->result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(columna(viaje, clave, "POBCARGA"), QStringLiteral("Castellón"));
}

// Saved twice from one window that stays open, and saved after the posting stamped the invoice
// with its entry number: never taken for another user's change.
TEST_F(DosUsuarios, TheProgramsOwnWritesAreNoConflict)
{
    const Clase& factura = clases()[2];
    const QVariantMap clave = registro(factura);
    ASSERT_FALSE(clave.isEmpty());
    FichaFactura f(dm.Contexto(), dialogs, clave);
    f.cambia(QStringLiteral("TITULO"), QStringLiteral("Primera vez"));
    ASSERT_EQ(f.guarda(), QString());
    f.m.EditaFactura();
    f.cambia(QStringLiteral("TITULO"), QStringLiteral("Segunda vez"));
    ASSERT_EQ(f.guarda(), QString()) << "what the save's own triggers wrote is no conflict";

    // The posting stamps the entry number on the invoice the window holds, through its own statement.
    f.m.EditaFactura();
    QStringList where;
    for (auto it = clave.begin(); it != clave.end(); ++it) where << QStringLiteral("%1 = :%1").arg(it.key());
    testsupport::exec(database.connection(),
                      QStringLiteral("UPDATE FACTURAS SET ASIENTO = 4242 WHERE ") + where.join(QStringLiteral(" AND ")), clave);
    f.cambia(QStringLiteral("OBSERVACIONES"), QStringLiteral("Tras el asiento"));
    EXPECT_EQ(f.guarda(), QString());
    EXPECT_EQ(columna(factura, clave, "ASIENTO"), "4242") << "the stamp stays";
    EXPECT_EQ(columna(factura, clave, "OBSERVACIONES"), "Tras el asiento");
}
