// A clerk's day on the program as shipped: a fresh home with the demo company made by the shipped
// velmora-demo, the program's own assembly and settings, and its windows driven as a clerk drives
// them, with the database and the files checked after each step. The steps run in order in one
// process (one test each, named after the step); a step whose earlier step failed is skipped
// naming it. After each step the screen is saved as NN-paso.png in $VELMORA_ACEPTACION_FOTOS.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "accounting/EnlaceContable.h"
#include "apps/velmora/Programa.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Login.h"
#include "core/ui/Principal.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasClientes.h"
#include "platform/Recursos.h"
#include "platform/SpecialFolders.h"
#include "trips/ui/PanelesLinea.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/EditWindow.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"

namespace {

// The shipped demo tool: beside this binary when it runs from an installed prefix, else the
// build's.
QString ProgramaDemo()
{
    const QString junto = QDir(platform::CarpetaPrograma()).filePath(QStringLiteral("velmora-demo"));
    return QFileInfo::exists(junto) ? junto : QStringLiteral(VELMORA_DEMO_BIN);
}

// One value from isql-fb on a database, read as the administrator would, outside the program.
QString Isql(const QString& base, const QString& sql)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), base});
    if (!p.waitForStarted(10000)) return QStringLiteral("isql-fb no arranca");
    p.write(QStringLiteral("SET HEADING OFF;\n%1;\nQUIT;\n").arg(sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll()).simplified();
}

const char* const kDescuadrados =
    "SELECT COUNT(*) FROM ASIENTOS A WHERE A.PORACABAR = 1 OR NOT EXISTS (SELECT 1 FROM PARTIDAS P WHERE "
    "P.CODEMPRESA = A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) OR (SELECT "
    "COALESCE(SUM(P.IMPORTEDEBE), 0) - COALESCE(SUM(P.IMPORTEHABER), 0) FROM PARTIDAS P WHERE P.CODEMPRESA = "
    "A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) <> 0";

void asienta()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs `haz` on the first visible top-level window of type T once it shows (a modal window the
// clerk fills in while the action that opened it waits); gives up after `ms`.
template <class T>
void alAparecer(std::function<void(T*)> haz, int ms = 30000)
{
    auto* t = new QTimer(qApp);
    t->setInterval(40);
    const QDeadlineTimer plazo(ms);
    QObject::connect(t, &QTimer::timeout, t, [t, haz, plazo] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* x = qobject_cast<T*>(w); x && x->isVisible()) {
                t->stop();
                t->deleteLater();
                haz(x);
                return;
            }
        if (plazo.hasExpired()) {
            t->stop();
            t->deleteLater();
        }
    });
    t->start();
}

template <class T>
T* hijo(QWidget* w, const QString& nombre)
{
    return w ? w->findChild<T*>(nombre) : nullptr;
}

void teclea(QLineEdit* e, const QString& texto)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, texto);
    emit e->editingFinished();
}

// The pdftotext of a PDF, layout kept.
QString TextoPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Aceptacion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        casa = new QTemporaryDir;
        for (const char* v : {"VELMORA_HOME", "VELMORA_ETC", "XDG_CONFIG_HOME", "VELMORA_SCHEMA", "VELMORA_TEMPLATES", "VELMORA_KEY_FILE"})
            anteriores.append({v, qgetenv(v)});
        qputenv("VELMORA_HOME", QFile::encodeName(casa->filePath(QStringLiteral("velmora"))));
        qputenv("VELMORA_ETC", QFile::encodeName(casa->filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(casa->filePath(QStringLiteral("config"))));
        for (const char* v : {"VELMORA_SCHEMA", "VELMORA_TEMPLATES", "VELMORA_KEY_FILE"}) qunsetenv(v);
        fotos = qEnvironmentVariable("VELMORA_ACEPTACION_FOTOS");
        if (fotos.isEmpty()) fotos = QDir::current().filePath(QStringLiteral("aceptacion"));
        QDir(fotos).removeRecursively();
        QDir().mkpath(fotos);

        QProcess demo;
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(ProgramaDemo(), {QStringLiteral("--ensure"), QStringLiteral("--hoy"), QStringLiteral("2026-06-30")});
        demo.waitForFinished(180000);
        if (demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0) {
            arranque = QStringLiteral("velmora-demo no ha creado la empresa de demostración: ") + QString::fromUtf8(demo.readAll());
            return;
        }
        dialogs = new ScriptedDialogs;
        InstalaPrograma();
        // The program's own settings, as the administrator leaves them: no Velmora.ini, the
        // machine's settings asking for the program's own logins.
        InicializaConfiguracion(platform::CarpetaPrograma());
        EscribeConfiguracion(QStringLiteral("Seguridad"), QStringLiteral("Modo"), QStringLiteral("Interno"));
        const TConfiguracionBD c = LeeConfiguracionBD();
        dm = new TDMPrincipal;
        if (!dm->Conecta(c)) {
            arranque = QStringLiteral("no se conecta a la base de datos: ") + dialogs->texts().join(u'|');
            return;
        }
        seguridad = new TdmSeguridad(dm->Contexto());
        if (!seguridad->Abre()) {
            arranque = QStringLiteral("no se abre la seguridad");
            return;
        }
        seguridad->Instala();
        perfil = new TdmSeguridadUserConfig(dm->Contexto());
        empresa = new TEmpresaActual(dm->Contexto());
        empresa->EstableceModulos(dm, seguridad, perfil);
        empresa->EmpresaCodigo = 1;
        if (!empresa->BuscarDatosEmpresa()) {
            arranque = QStringLiteral("no se carga la empresa 1: ") + empresa->UltimoError();
            return;
        }
    }
    static void TearDownTestSuite()
    {
        delete principal;
        principal = nullptr;
        asienta();
        delete empresa;
        delete perfil;
        delete seguridad;
        delete dm;
        delete dialogs;
        if (ConfiguracionAbierta()) CierraConfiguracion();
        for (const auto& [v, valor] : anteriores) {
            if (valor.isNull()) qunsetenv(v);
            else qputenv(v, valor);
        }
        delete casa;
    }

    // The step's name (for the messages and the screenshot) and the earlier steps it needs.
    void paso(const QString& nombre, std::initializer_list<const char*> necesita = {})
    {
        nombre_ = nombre;
        ASSERT_TRUE(arranque.isEmpty()) << arranque.toStdString();
        for (const char* n : necesita)
            if (!hechos.count(QString::fromUtf8(n)))
                GTEST_SKIP() << "Paso «" << nombre.toStdString() << "»: el paso «" << n << "» no ha terminado";
        dialogs->shown.clear();
    }
    void TearDown() override
    {
        if (nombre_.isEmpty()) return;
        asienta();
        if (!fotoHecha_) foto();
        if (!HasFailure() && !IsSkipped()) hechos.insert(nombre_);
    }
    // The screen after the step: the whole screen under a real display (with the dialogs and
    // the window manager's frames), the main window offscreen.
    void foto()
    {
        if (!principal) return;
        fotoHecha_ = true;
        QPixmap p;
        QScreen* s = principal->screen() ? principal->screen() : QGuiApplication::primaryScreen();
        if (QGuiApplication::platformName() == QLatin1String("xcb") && s) p = s->grabWindow(0);
        if (p.isNull()) p = principal->grab();
        QString fichero = nombre_.toLower();
        for (QChar& c : fichero)
            if (!c.isLetterOrNumber()) c = u'-';
        fichero = QStringLiteral("%1-%2.png").arg(++numeroFoto, 2, 10, QChar(u'0')).arg(fichero);
        EXPECT_TRUE(p.save(QDir(fotos).filePath(fichero))) << "Paso «" << nombre_.toStdString() << "»: no se guarda la captura " << fichero.toStdString();
    }

    std::string en() const { return "Paso «" + nombre_.toStdString() + "»: "; }
    std::string mensajes() const { return " (mensajes: " + dialogs->texts().join(u'|').toStdString() + ")"; }

    static TContextoSesion& sesion() { return dm->Contexto(); }
    static QString contabilidad() { return platform::SpecialFolders::databaseFolder() + QStringLiteral("CONTABILIDAD.FDB"); }
    static QVariant valor(const QString& sql)
    {
        db::Transaction t(sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        q.execute();
        return q.next() ? q.field(0).asVariant() : QVariant();
    }
    static QWidget* abre(const char* accion, const char* ventana)
    {
        QAction* a = principal->Accion(QString::fromLatin1(accion));
        if (!a) return nullptr;
        a->trigger();
        asienta();
        return principal->DevuelveChild(QString::fromLatin1(ventana));
    }
    template <class T>
    static T* enAreaDeTrabajo()
    {
        for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList())
            if (auto* e = qobject_cast<T*>(s->widget())) return e;
        return nullptr;
    }
    static void cierraHijos()
    {
        for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList()) s->close();
        asienta();
    }

    static inline QTemporaryDir* casa = nullptr;
    static inline QList<std::pair<const char*, QByteArray>> anteriores;
    static inline QString arranque;
    static inline QString fotos;
    static inline int numeroFoto = 0;
    static inline std::set<QString> hechos;
    static inline ScriptedDialogs* dialogs = nullptr;
    static inline TDMPrincipal* dm = nullptr;
    static inline TdmSeguridad* seguridad = nullptr;
    static inline TdmSeguridadUserConfig* perfil = nullptr;
    static inline TEmpresaActual* empresa = nullptr;
    static inline TfrmPrincipal* principal = nullptr;

    // What the steps hand on.
    static inline int clienteNuevo = 0;
    static inline int clienteTarifa = 0;
    static inline int anoViaje = 0, codigoViaje = 0;

    QString nombre_;
    bool fotoHecha_ = false;
};

} // namespace

TEST_F(Aceptacion, Paso01_Entrar)
{
    paso(QStringLiteral("Entrar"));
    ASSERT_EQ(seguridad->ModoSeguridad(), TModoSeguridad::msInterno) << en();
    // A wrong password is refused; the clerk's own is taken.
    for (const auto& [clave, entra] : {std::pair{QStringLiteral("mala"), false}, std::pair{QStringLiteral("facturacion.demo"), true}}) {
        TfrmLogin d(*seguridad);
        d.show();
        teclea(d.edtUsuario, QStringLiteral("facturacion"));
        teclea(d.edtClave, clave);
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        EXPECT_EQ(d.result() == QDialog::Accepted, entra) << en() << clave.toStdString() << mensajes();
    }
    principal = new TfrmPrincipal(seguridad, perfil);
    principal->resize(1280, 900);
    principal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(principal)) << en();
    ASSERT_NE(principal->Accion(QStringLiteral("MnuClientes")), nullptr) << en();
}

TEST_F(Aceptacion, Paso02_ClienteConContactosYBanco)
{
    paso(QStringLiteral("Cliente con contactos y banco"), {"Entrar"});
    auto* lista = qobject_cast<widgets::ListWindow*>(abre("MnuClientes", "frmClientePrincipal"));
    ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de clientes";
    lista->nuevo->trigger();
    asienta();
    QPointer<masterdata::TfrmCliente> w = enAreaDeTrabajo<masterdata::TfrmCliente>();
    ASSERT_TRUE(w) << en() << "«Nuevo» no abre la ficha del cliente";
    QTest::keyClicks(w->nombre, QStringLiteral("Frutas del Turia"));
    QTest::keyClicks(w->nif, QStringLiteral("b-46.123451"));
    EXPECT_EQ(w->nif->text(), QStringLiteral("B46123451")) << en();
    // Two contacts and an account, each through its button on "Datos ampliados".
    for (const QString& nombre : {QStringLiteral("Ana Peris"), QStringLiteral("Joan Climent")}) {
        alAparecer<masterdata::TfrmClienteContacto>([nombre](masterdata::TfrmClienteContacto* d) {
            QTest::keyClicks(d->nombre, nombre);
            QTest::keyClicks(d->email, nombre.section(u' ', 0, 0).toLower() + QStringLiteral("@frutasturia.es"));
            d->aceptar->click();
        });
        QPushButton* b = hijo<QPushButton>(w, QStringLiteral("ContactosNuevo"));
        ASSERT_NE(b, nullptr) << en();
        b->click();
    }
    alAparecer<masterdata::TfrmClienteBancos>([](masterdata::TfrmClienteBancos* d) {
        const QStringList partes = {"2100", "0418", "45", "0200051332"};
        for (int i = 0; i < 4; ++i) teclea(d->ccc[i], partes[i]);
        d->aceptar->click();
    });
    QPushButton* banco = hijo<QPushButton>(w, QStringLiteral("BancosNuevo"));
    ASSERT_NE(banco, nullptr) << en();
    banco->click();
    w->contactoPrincipal->setCurrentText(QStringLiteral("Ana Peris"));
    w->aceptar->click();
    asienta();
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << en() << "la ficha sigue abierta" << mensajes();
    clienteNuevo = valor(QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE EMPRESA = 1 AND NIF = 'B46123451'")).toInt();
    ASSERT_GT(clienteNuevo, 0) << en() << "el cliente no está en la base de datos" << mensajes();
    const QString c = QString::number(clienteNuevo);
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = ") + c).toString(), QStringLiteral("Frutas del Turia")) << en();
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(NOMBRE || ':' || EMAIL, ';') FROM (SELECT NOMBRE, EMAIL FROM CONTACTOS WHERE EMPRESA = 1 AND CODIGO = %1 ORDER BY NUMCONTACTO)").arg(c)).toString(),
              QStringLiteral("Ana Peris:ana@frutasturia.es;Joan Climent:joan@frutasturia.es")) << en();
    EXPECT_EQ(valor(QStringLiteral("SELECT N.NOMBRE FROM CLIENTES C JOIN CONTACTOS N ON N.EMPRESA = C.EMPRESA AND N.CODIGO = C.CODIGO "
                                   "AND N.NUMCONTACTO = C.CONTACTOPRINCIPAL WHERE C.EMPRESA = 1 AND C.CODIGO = ") + c).toString(),
              QStringLiteral("Ana Peris")) << en();
    EXPECT_EQ(valor(QStringLiteral("SELECT IBAN FROM BANCOS WHERE EMPRESA = 1 AND CODCLIENTE = ") + c).toString(),
              QStringLiteral("ES9121000418450200051332")) << en();
    EXPECT_EQ(principal->AreaTrabajo->subWindowList().size(), 1) << en() << "la ficha deja su marco en el área de trabajo";
    foto();
    cierraHijos();
}
