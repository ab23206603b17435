#pragma once
// What the acceptance passes share: the program's own assembly started on a fresh home with the
// demo company the shipped velmora-demo makes (the machine settings asking for the program's
// logins), the steps run in order in one process (one test each, named after the step; a step
// whose earlier step failed is skipped naming it; a modal window left unanswered is closed after
// a minute, failing the step), a screenshot after each step, and the clerk's gestures.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "apps/velmora/Programa.h"
#include "accounting/tests/SiiPruebas.h"
#include "accounting/ui/ConexionSII.h"
#include "apps/velmora/tests/ProgramaInstalado.h"
#include "base/Reloj.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Aplicacion.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/Login.h"
#include "core/ui/OpcionesPrograma.h"
#include "core/ui/Principal.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Recursos.h"
#include "platform/SpecialFolders.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"

namespace pasos {

inline void asienta()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline double ImporteDe(const QString& texto)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toDouble(texto);
}

// The windows on screen, for a step that waits on one nobody answers.
inline QString VentanasVisibles()
{
    QStringList r;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) r << QStringLiteral("%1 «%2»").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
    return r.join(QStringLiteral(", "));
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

// Selects the rows of the grid whose `campo` is one of `valores`, as a clerk does with Ctrl and
// clicks; the shown rows selected, in grid order.
inline QList<int> seleccionaFilas(widgets::GridView* g, const QString& campo, const QList<QVariant>& valores)
{
    QList<int> filas;
    g->clearSelection();
    int columna = 0;
    while (columna + 1 < g->model()->columnCount() && g->isColumnHidden(columna)) ++columna;
    for (int r = 0; r < g->shownRowCount(); ++r)
        if (valores.contains(g->cellValue(r, campo))) {
            const QModelIndex i = g->model()->index(r, columna);
            g->scrollTo(i);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, filas.isEmpty() ? Qt::NoModifier : Qt::ControlModifier,
                              g->visualRect(i).center());
            filas << r;
        }
    return filas;
}

inline void teclea(QLineEdit* e, const QString& texto)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, texto);
    emit e->editingFinished();
}

// The pdftotext of a PDF, layout kept.
inline QString TextoPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The administrator switches the program's own logins on in "Opciones del programa" (the window
// velmora-setup opens), giving the demo's first administrator's password when asked.
inline QString ActivaSeguridadInterna()
{
    db::Connection c;
    try {
        c.open(LeeConfiguracionBD().Parametros());
    } catch (const std::exception& e) {
        return QStringLiteral("no se abre la base de datos para las opciones del programa: ") + QString::fromUtf8(e.what());
    }
    bool preguntada = false;
    alAparecer<TfrmClaveAdministrador>([&](TfrmClaveAdministrador* d) {
        preguntada = true;
        teclea(d->clave, QStringLiteral("admin.demo"));
        if (d->confirmacion) teclea(d->confirmacion, QStringLiteral("admin.demo"));
        QTest::mouseClick(d->aceptar, Qt::LeftButton);
    });
    {
        TfrmOpcionesPrograma o(nullptr, &c);
        o.show();
        o.modoSeguridad->setCurrentIndex(o.modoSeguridad->findData(QStringLiteral("Interno")));
        QTest::mouseClick(o.aceptar, Qt::LeftButton);
    }
    c.close();
    if (!preguntada) return QStringLiteral("«Opciones del programa» no pide la contraseña del administrador");
    if (LeeModoSeguridad() != TModoSeguridad::msInterno) return QStringLiteral("«Opciones del programa» no activa la seguridad interna");
    return {};
}

} // namespace pasos

using namespace pasos;

class PasosAceptacion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        casa = new CasaNueva;
        fotos = qEnvironmentVariable("VELMORA_ACEPTACION_FOTOS");
        if (fotos.isEmpty()) fotos = QDir::current().filePath(QStringLiteral("aceptacion"));
        QDir(fotos).removeRecursively();
        QDir().mkpath(fotos);

        if (const auto [codigo, salida] = CreaEmpresaDemo(); codigo != 0) {
            arranque = QStringLiteral("velmora-demo no ha creado la empresa de demostración: ") + salida;
            return;
        }
        dialogs = new ScriptedDialogs;
        InstalaPrograma();
        // The program's own settings, as the administrator leaves them: no Velmora.ini, the
        // machine's settings asking for the program's own logins.
        InicializaConfiguracion(platform::CarpetaPrograma());
        if (const QString fallo = ActivaSeguridadInterna(); !fallo.isEmpty()) {
            arranque = fallo;
            return;
        }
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
        EnlazaConfiguracionEmpresa(empresa);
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
        EnlazaConfiguracionEmpresa(nullptr);
        delete empresa;
        delete perfil;
        delete seguridad;
        delete dm;
        delete dialogs;
        if (ConfiguracionAbierta()) CierraConfiguracion();
        delete casa;
    }

    // Someone logs in through the login window with the demo's password of `login` (the open
    // main window follows her permissions); true once the login is accepted.
    static bool entra(const QString& login)
    {
        TfrmLogin d(*seguridad);
        d.show();
        teclea(d.edtUsuario, login);
        teclea(d.edtClave, tools::demoPassword(login));
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        asienta();
        return d.result() == QDialog::Accepted;
    }

    // The step's name (for the messages and the screenshot) and the earlier steps it needs.
    void paso(const QString& nombre, std::initializer_list<const char*> necesita = {})
    {
        nombre_ = nombre;
        // The day the demo company was made for, running on from where the last step left it.
        reloj::fija(QDateTime(kDia, QTime(9, 0)).addMSecs(transcurrido.isValid() ? transcurrido.elapsed() : 0));
        if (!transcurrido.isValid()) transcurrido.start();
        ASSERT_TRUE(arranque.isEmpty()) << arranque.toStdString();
        for (const char* n : necesita)
            if (!hechos.count(QString::fromUtf8(n)))
                GTEST_SKIP() << "Paso «" << nombre.toStdString() << "»: el paso «" << n << "» no ha terminado";
        dialogs->shown.clear();
        // A modal window left waiting is closed after a while, and the step fails naming it.
        atascado.clear();
        vigilante.reset(new QTimer);
        vigilante->setInterval(1000);
        QElapsedTimer desde;
        desde.start();
        // A minute, or what VELMORA_ACEPTACION_ESPERA says (seconds) for a slow run such as memcheck's.
        const qint64 espera = 1000 * qint64(qEnvironmentVariableIntValue("VELMORA_ACEPTACION_ESPERA") > 0 ? qEnvironmentVariableIntValue("VELMORA_ACEPTACION_ESPERA") : 60);
        QObject::connect(vigilante.get(), &QTimer::timeout, [desde, espera] {
            if (desde.elapsed() < espera) return;
            if (qEnvironmentVariableIsSet("VELMORA_ACEPTACION_TRAZA")) fprintf(stderr, "ventanas: %s [%s]\n", qPrintable(VentanasVisibles()), qPrintable(dialogs->texts().join(u'|')));
            QWidget* m = QApplication::activeModalWidget();
            if (!m)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w != principal && qobject_cast<QDialog*>(w)) m = w;
            if (m) {
                atascado += VentanasVisibles() + QStringLiteral(" [") + dialogs->texts().join(u'|') + QStringLiteral("]; ");
                dialogs->answer(idYes);
                if (auto* d = qobject_cast<QDialog*>(m)) d->done(QDialog::Rejected);
                else m->close();
            }
        });
        vigilante->start();
    }
    void TearDown() override
    {
        if (nombre_.isEmpty()) return;
        vigilante.reset();
        EXPECT_TRUE(atascado.isEmpty()) << en() << "ventana sin responder: " << atascado.toStdString();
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
        QString fichero;
        for (QChar c : nombre_.toLower().normalized(QString::NormalizationForm_D))
            if (c.isLetterOrNumber() && c.unicode() < 128) fichero += c;
            else if (c.isSpace()) fichero += u'-';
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
    // The window of type T the last action opened: a visible top-level one, else in the work area.
    template <class T>
    static T* abierta()
    {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<T*>(x); v && v->isVisible()) return v;
        return enAreaDeTrabajo<T>();
    }
    static void cierraHijos()
    {
        for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList()) s->close();
        asienta();
    }

    // The tax office's test service, on this machine, answering every request as accepted with
    // the code given; set up as the administrator does in the company's SII settings: the test
    // host and its root, the company's PKCS#12 certificate imported with its password, the test
    // service.
    void preparaServicioSii(siitest::Certificados& certs, std::unique_ptr<siitest::ServidorSII>& servidor, const QString& csv)
    {
        ASSERT_TRUE(certs.ok()) << en() << certs.error().toStdString();
        // The certificate as the issuer hands it to the company: a PKCS#12 file with its password.
        ASSERT_TRUE(certs.cliente(QStringLiteral("empresa.p12"), QStringLiteral("Transportes Velmora"), QStringLiteral("Certificado-2026"))) << en();
        servidor = std::make_unique<siitest::ServidorSII>(certs.servidorCert(), certs.servidorClave(), certs.ca());
        servidor->responde(200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, QStringLiteral("Correcto"), {}, {}, csv));
        const QString url = servidor->url();
        QString importado, certificado;
        bool conexion = false;
        alAparecer<TfrmEmpresa>([&](TfrmEmpresa* w) {
            alAparecer<sii::TfrmConexionSII>([&](sii::TfrmConexionSII* c) {
                conexion = true;
                teclea(c->servidorPruebas, url);
                teclea(c->certificadosCA, certs.ca());
                teclea(c->fichero, certs.almacen() + QStringLiteral("/empresa.p12"));
                teclea(c->clave, QStringLiteral("Certificado-2026"));
                QTest::mouseClick(c->importar, Qt::LeftButton);
                importado = c->CertificadoImportado;
                foto();
                QTest::mouseClick(c->aceptar, Qt::LeftButton);
            });
            w->conexionSII->click();
            if (auto* pruebas = qobject_cast<QCheckBox*>(w->Editor(QStringLiteral("SIIENTORNOPRUEBAS"))); pruebas && !pruebas->isChecked())
                pruebas->click();
            if (auto* nombre = qobject_cast<QComboBox*>(w->Editor(QStringLiteral("SIICERTIFICADONOMBRE")))) certificado = nombre->currentText();
            QTest::mouseClick(w->aceptar, Qt::LeftButton);
        });
        AbreConfiguracionEmpresa(principal, 1);
        asienta();
        ASSERT_TRUE(conexion) << en() << "«Conexión y certificados...» no abre la conexión con el SII" << mensajes();
        EXPECT_EQ(importado, QStringLiteral("Transportes Velmora")) << en() << mensajes();
        EXPECT_EQ(certificado, QStringLiteral("Transportes Velmora")) << en() << "el certificado importado no queda elegido";
        EXPECT_EQ(valor(QStringLiteral("SELECT SIICERTIFICADONOMBRE || '|' || SIIENTORNOPRUEBAS FROM EMPRESAS WHERE CODIGO = 1")).toString(),
                  QStringLiteral("Transportes Velmora|1")) << en() << mensajes();
        ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << en() << empresa->UltimoError().toStdString();
    }

    static inline const QDate kDia{2026, 6, 30};
    static inline std::unique_ptr<QTimer> vigilante;
    static inline QString atascado;
    static inline QElapsedTimer transcurrido;
    static inline CasaNueva* casa = nullptr;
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

    QString nombre_;
    bool fotoHecha_ = false;
};

// Starts a step: its name, and the earlier steps it needs (skipped naming the one missing).
#define PASO(...)                                         \
    do {                                                  \
        paso(__VA_ARGS__);                                \
        if (IsSkipped() || HasFatalFailure()) return;     \
    } while (false)
