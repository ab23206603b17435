// The Debian package's machine settings, checked on the package itself (VELMORA_PAQUETE, set by
// scripts/check-install.sh to the .deb it checks): its files unpacked, its own postinst run
// against that root (DPKG_ROOT) with the system's user and group tools standing in, then the
// folders and files it made read as each kind of user would: a desktop user in no group of the
// package, a user of the group velmora-usuarios, the services' user velmora. Last, the installed
// main program starts on those settings as the desktop user.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ids the stand-in tools give the package's names (real ones when the test runs as root).
constexpr int kVelmora = 64101, kUsuarios = 64102, kEscritorio = 64103, kOficina = 64104;

struct Usuario {
    const char* nombre;
    int uid;
    QList<int> grupos;   // primary first
};
const Usuario kEscritorioSinGrupo{"usuario de escritorio", kEscritorio, {kEscritorio}};
const Usuario kEnVelmoraUsuarios{"usuario de velmora-usuarios", kOficina, {kOficina, kUsuarios}};
const Usuario kServicio{"usuario de los servicios", kVelmora, {kVelmora}};

QString corre(const QString& programa, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
              int* codigo = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    p.waitForFinished(120000);
    if (codigo) *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

void escribe(const QString& fichero, const QByteArray& texto)
{
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
    f.close();
    QFile::setPermissions(fichero, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
}

// Whether `u` may read (or write) `ruta`: the mode bits for its owner, group or others, and
// every folder above it passable.
bool puede(const QString& ruta, const Usuario& u, bool escribir, const QString& raiz)
{
    auto permite = [&](const QString& r, mode_t dueno, mode_t grupo, mode_t otros) {
        struct stat st = {};
        if (::stat(QFile::encodeName(r).constData(), &st) != 0) return false;
        if (int(st.st_uid) == u.uid) return (st.st_mode & dueno) != 0;
        if (u.grupos.contains(int(st.st_gid))) return (st.st_mode & grupo) != 0;
        return (st.st_mode & otros) != 0;
    };
    for (QDir d = QFileInfo(ruta).dir(); d.absolutePath().startsWith(raiz) && d.absolutePath() != raiz; d.cdUp())
        if (!permite(d.absolutePath(), S_IXUSR, S_IXGRP, S_IXOTH)) return false;
    return escribir ? permite(ruta, S_IWUSR, S_IWGRP, S_IWOTH) : permite(ruta, S_IRUSR, S_IRGRP, S_IROTH);
}

} // namespace

TEST(PaqueteSinCaida, UnUsuarioDeEscritorioArrancaConLosAjustesDeLaMaquinaYSinLeerSusSecretos)
{
    const QString deb = qEnvironmentVariable("VELMORA_PAQUETE");
    if (deb.isEmpty()) GTEST_SKIP() << "solo en la comprobación del paquete (scripts/check-install.sh, VELMORA_PAQUETE)";
    if (::geteuid() != 0) GTEST_SKIP() << "las propiedades y los usuarios se comprueban como root (dueños reales, setpriv)";
    QTemporaryDir trabajo;
    QDir(trabajo.path()).mkpath(QStringLiteral("raiz"));
    const QString raiz = trabajo.filePath(QStringLiteral("raiz"));
    const QString control = trabajo.filePath(QStringLiteral("control"));
    int codigo = 0;
    const QString x = corre(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, raiz}, QProcessEnvironment::systemEnvironment(), &codigo);
    ASSERT_EQ(codigo, 0) << x.toStdString();
    const QString e = corre(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, control}, QProcessEnvironment::systemEnvironment(), &codigo);
    ASSERT_EQ(codigo, 0) << e.toStdString();
    ::chmod(QFile::encodeName(trabajo.path()).constData(), 0755);

    // The system's tools for users and groups stand in: the package's names get fixed ids; the
    // owners are set for real.
    const QString herramientas = trabajo.filePath(QStringLiteral("bin"));
    QDir().mkpath(herramientas);
    const QByteArray nombres = QStringLiteral("sed -e 's/velmora-usuarios/%1/g' -e 's/velmora/%2/g' -e 's/root/0/g'")
                                   .arg(kUsuarios).arg(kVelmora).toUtf8();
    escribe(herramientas + QStringLiteral("/getent"), "#!/bin/sh\nexit 2\n");
    for (const char* h : {"addgroup", "adduser", "systemctl"})
        escribe(herramientas + QLatin1Char('/') + QLatin1String(h), "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$VELMORA_REGISTRO\"\n");
    for (const char* h : {"chown", "chgrp"})
        escribe(herramientas + QLatin1Char('/') + QLatin1String(h),
                "#!/bin/sh\nquien=$(echo \"$1\" | " + nombres + ")\nshift\nexec /bin/" + QByteArray(h) + " \"$quien\" \"$@\"\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), herramientas + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("DPKG_ROOT"), raiz);
    env.insert(QStringLiteral("VELMORA_REGISTRO"), trabajo.filePath(QStringLiteral("usuarios.txt")));
    const QString salida = corre(QStringLiteral("sh"), {control + QStringLiteral("/postinst"), QStringLiteral("configure")}, env, &codigo);
    ASSERT_EQ(codigo, 0) << salida.toStdString();
    QFile registro(trabajo.filePath(QStringLiteral("usuarios.txt")));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QString hechos = QString::fromUtf8(registro.readAll());
    EXPECT_TRUE(hechos.contains(QStringLiteral("addgroup --system --quiet velmora-usuarios"))) << hechos.toStdString();
    EXPECT_TRUE(hechos.contains(QStringLiteral("adduser --system --quiet --ingroup velmora"))) << hechos.toStdString();

    // What the package made, file by file.
    const QString etc = raiz + QStringLiteral("/etc/velmora");
    const struct {
        QString ruta;
        mode_t modo;
        int uid, gid;
    } ficheros[] = {
        {etc, 02775, 0, kUsuarios},
        {etc + QStringLiteral("/registry.json"), 0664, 0, kUsuarios},
        {etc + QStringLiteral("/secret.key"), 0640, 0, kUsuarios},
        {etc + QStringLiteral("/servicios"), 0700, kVelmora, kVelmora},
        {raiz + QStringLiteral("/var/log/velmora"), 0750, kVelmora, kVelmora},
    };
    for (const auto& f : ficheros) {
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(f.ruta).constData(), &st), 0) << f.ruta.toStdString();
        EXPECT_EQ(st.st_mode & 07777, f.modo) << f.ruta.toStdString();
        EXPECT_EQ(int(st.st_uid), f.uid) << f.ruta.toStdString();
        EXPECT_EQ(int(st.st_gid), f.gid) << f.ruta.toStdString();
    }
    EXPECT_EQ(QFileInfo(etc + QStringLiteral("/secret.key")).size(), 32);
    for (const char* u : {"velmora-ptclink", "velmora-vlclink"}) {
        QFile unidad(raiz + QStringLiteral("/usr/lib/systemd/system/%1.service").arg(QLatin1String(u)));
        ASSERT_TRUE(unidad.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(unidad.readAll());
        EXPECT_TRUE(texto.contains(QStringLiteral("\nEnvironment=VELMORA_ETC=/etc/velmora/servicios\n"))) << u;
        EXPECT_TRUE(texto.contains(QStringLiteral("\nReadWritePaths=/etc/velmora/servicios\n"))) << u;
        EXPECT_TRUE(texto.contains(QStringLiteral("\nUser=velmora\n"))) << u;
    }

    // Who reads and who changes each of them: the main program's settings everyone reads, its
    // key and its changes are for root and velmora-usuarios, the services' folder is their user's.
    const QString servicio = etc + QStringLiteral("/servicios/registry.json");
    escribe(servicio, "{}\n");
    ::chown(QFile::encodeName(servicio).constData(), kVelmora, kVelmora);
    ::chmod(QFile::encodeName(servicio).constData(), 0600);
    const struct {
        QString ruta;
        const Usuario& quien;
        bool leer, escribir;
    } accesos[] = {
        {etc + QStringLiteral("/registry.json"), kEscritorioSinGrupo, true, false},
        {etc + QStringLiteral("/secret.key"), kEscritorioSinGrupo, false, false},
        {servicio, kEscritorioSinGrupo, false, false},
        {etc + QStringLiteral("/registry.json"), kEnVelmoraUsuarios, true, true},
        {etc + QStringLiteral("/secret.key"), kEnVelmoraUsuarios, true, false},
        {servicio, kEnVelmoraUsuarios, false, false},
        {etc + QStringLiteral("/secret.key"), kServicio, false, false},
        {servicio, kServicio, true, true},
    };
    for (const auto& a : accesos) {
        SCOPED_TRACE(a.quien.nombre);
        EXPECT_EQ(puede(a.ruta, a.quien, false, raiz), a.leer) << a.ruta.toStdString();
        EXPECT_EQ(puede(a.ruta, a.quien, true, raiz), a.escribir) << a.ruta.toStdString();
    }

    // The installed main program, as the desktop user in no group of the package, on a fresh
    // home of its own and the package's machine settings.
    const QString casa = trabajo.filePath(QStringLiteral("casa"));
    for (const char* d : {"", "/config/velmora", "/run"}) QDir().mkpath(casa + QLatin1String(d));
    escribe(casa + QStringLiteral("/config/velmora/registry.json"),
            "{\"Software\\\\Quenvar\\\\Transportes\\\\2.0\\\\Empresas\": {\"name\": \"Software\\\\Quenvar\\\\Transportes\\\\2.0\\\\Empresas\", "
            "\"values\": {\"Codigo\": {\"type\": \"int\", \"data\": 1}}}}\n");
    corre(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kEscritorio), casa});
    ::chmod(QFile::encodeName(casa + QStringLiteral("/run")).constData(), 0700);
    QProcessEnvironment usuario = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"VELMORA_SCHEMA", "VELMORA_TEMPLATES", "VELMORA_KEY_FILE", "FIREBIRD", "FIREBIRD_LOCK", "VELMORA_TEST_SERVER"})
        usuario.remove(QLatin1String(v));
    usuario.insert(QStringLiteral("HOME"), casa);
    usuario.insert(QStringLiteral("VELMORA_HOME"), casa + QStringLiteral("/velmora"));
    usuario.insert(QStringLiteral("VELMORA_ETC"), etc);
    usuario.insert(QStringLiteral("XDG_CONFIG_HOME"), casa + QStringLiteral("/config"));
    usuario.insert(QStringLiteral("XDG_RUNTIME_DIR"), casa + QStringLiteral("/run"));
    usuario.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList como = {QStringLiteral("--reuid=%1").arg(kEscritorio), QStringLiteral("--regid=%1").arg(kEscritorio),
                              QStringLiteral("--clear-groups")};
    const QString demo = corre(QStringLiteral("setpriv"), como + QStringList{raiz + QStringLiteral("/usr/bin/velmora-demo"), QStringLiteral("--ensure"),
                                                                         QStringLiteral("--hoy"), QStringLiteral("2026-06-30")},
                               usuario, &codigo);
    ASSERT_EQ(codigo, 0) << demo.toStdString();
    QProcess programa;
    programa.setProcessEnvironment(usuario);
    programa.setProcessChannelMode(QProcess::MergedChannels);
    programa.start(QStringLiteral("setpriv"), como + QStringList{raiz + QStringLiteral("/usr/bin/velmora")});
    ASSERT_TRUE(programa.waitForStarted());
    const QString log = casa + QStringLiteral("/velmora/log/velmora.log");
    auto texto = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QElapsedTimer reloj;
    reloj.start();
    while (!texto().contains(QStringLiteral("Velmora iniciado en la empresa 1.")) && reloj.elapsed() < 60000
           && !programa.waitForFinished(250)) {}
    const bool iniciado = texto().contains(QStringLiteral("Velmora iniciado en la empresa 1."));
    programa.terminate();
    programa.waitForFinished(20000);
    EXPECT_TRUE(iniciado) << texto().toStdString() << programa.readAll().toStdString();
    EXPECT_EQ(programa.exitCode(), 0) << texto().toStdString();
    EXPECT_FALSE(texto().contains(QStringLiteral("No se puede leer"))) << texto().toStdString();
    // Nothing the program did changed who reads the machine settings.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(etc + QStringLiteral("/secret.key")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
