/*
 * Checks the service's log by writing to files in temporary folders and reading them back, and its
 * copy to the system log through a callback that collects the entries. The dialog tests then
 * follow message boxes into that same log, first by calling the dialog object directly and then
 * through the global message functions while a service host is running. Both routes must answer
 * without a user, so the tests compare the returned button as well as the logged text.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "servicehost/AnfitrionServicio.h"
#include "servicehost/DialogosServicio.h"
#include "servicehost/RegistroServicio.h"

using namespace servicehost;

namespace {

// A file that cannot be opened gives an empty list, the same as no lines at all. Text ending in a
// line break gives one last empty element, which callers have to skip or allow for.
QStringList lineas(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// One message per level, from least to most severe, so the texts that get through show exactly
// where a level setting cuts.
void escribeCuatro(RegistroServicio& r)
{
    r.LogTraza(QStringLiteral("traza"));
    r.LogInformacion(QStringLiteral("informacion"));
    r.LogAdvertencia(QStringLiteral("advertencia"));
    r.LogError(QStringLiteral("error"));
}

} // namespace

TEST(RegistroServicio, EachLevelSettingLetsThatLevelAndTheMoreSevereOnesThrough)
{
    const struct {
        int nivel;
        QStringList esperado;
    } casos[] = {
        {1, {"traza", "INFO: informacion", "WARNING: advertencia", "ERROR: error"}},
        {2, {"INFO: informacion", "WARNING: advertencia", "ERROR: error"}},
        {3, {"WARNING: advertencia", "ERROR: error"}},
        {4, {"ERROR: error"}},
        {5, {}},
    };
    for (const auto& c : casos) {
        // A new folder and log object per case, so no lines are carried over from the previous
        // level.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("servicio.log"));
        RegistroServicio r(QStringLiteral("PruebaServicio"));
        r.configura(c.nivel, 0, path);
        r.InicializaLog();
        escribeCuatro(r);
        QStringList textos;
        for (const QString& l : lineas(path)) {
            if (l.isEmpty()) continue;
            // The date and time end at the first colon followed by a space; the colons inside the
            // time have no space after them. What is left is the level label and the text, or just
            // the text for a trace, which has no label.
            const int sep = l.indexOf(QStringLiteral(": "));
            ASSERT_GT(sep, 0) << l.toStdString();
            textos.append(l.mid(sep + 2));
        }
        EXPECT_EQ(textos, c.esperado) << "NivelRegistro " << c.nivel;
    }
}

TEST(RegistroServicio, TheSystemLogHasItsOwnLevelAndNeverTakesTrace)
{
    const struct {
        int nivel;
        QStringList esperado;
    } casos[] = {
        {0, {}},
        {1, {"2 informacion", "3 advertencia", "4 error"}},
        {2, {"2 informacion", "3 advertencia", "4 error"}},
        {3, {"3 advertencia", "4 error"}},
        {4, {"4 error"}},
        {5, {}},
    };
    for (const auto& c : casos) {
        RegistroServicio r(QStringLiteral("PruebaServicio"));
        // File level 0 and no path, so that the callback is the one output under test. Levels 1
        // and 2 expect the same three entries because a trace is not passed on even at level 1.
        r.configura(0, c.nivel, QString());
        QStringList entradas;
        // The number of the level goes before the text, so an entry passed on with the wrong
        // severity fails too.
        r.setCopiaEventos([&](Nivel n, const QString& t) { entradas.append(QString::number(static_cast<int>(n)) + QLatin1Char(' ') + t); });
        escribeCuatro(r);
        EXPECT_EQ(entradas, c.esperado) << "NivelEventos " << c.nivel;
    }
}

TEST(RegistroServicio, LevelZeroCreatesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("servicio.log"));
    RegistroServicio r(QStringLiteral("PruebaServicio"));
    r.configura(0, 0, path);
    r.InicializaLog();
    escribeCuatro(r);
    // The file must be missing, not just empty: neither InicializaLog nor the four messages may
    // open it at level 0.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(RegistroServicio, LinesCarryTheRegionalDateTimeAndSplitOnLineBreaks)
{
    const QDateTime momento(QDate(2026, 3, 9), QTime(7, 5, 4));
    // The text has a Windows line break inside. It must come out as a single \n, with the space
    // before it kept and one more \n closing the entry.
    const QByteArray linea = RegistroServicio::lineaFichero(momento, Nivel::Error, QStringLiteral("uno: \r\ndos"));
    EXPECT_EQ(linea, (FechaHoraRegional(momento) + QStringLiteral(": ERROR: uno: \ndos\n")).toUtf8());
    // Minutes and seconds keep two digits; looking for the text inside the result accepts the hour
    // as 7 or 07.
    EXPECT_TRUE(FechaHoraRegional(momento).contains(QStringLiteral("7:05:04"))) << FechaHoraRegional(momento).toStdString();
}

TEST(RegistroServicio, StartAppendsAnEmptyLineToAnExistingFileAndLogFailuresAreSurvived)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("servicio.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior\n");
    }
    RegistroServicio r(QStringLiteral("PruebaServicio"));
    r.configura(1, 0, path);
    r.InicializaLog();
    r.LogTraza(QStringLiteral("nueva"));
    const QStringList l = lineas(path);
    // Expected elements: the old line, the blank line added by InicializaLog, the new trace, and
    // the empty end left by the split.
    ASSERT_GE(l.size(), 3);
    EXPECT_EQ(l[0], QStringLiteral("anterior"));
    EXPECT_EQ(l[1], QString());
    EXPECT_TRUE(l[2].endsWith(QStringLiteral(": nueva")));

    // A folder that does not exist: nothing fails, and the system log hears of it once.
    QStringList entradas;
    r.setCopiaEventos([&](Nivel, const QString& t) { entradas.append(t); });
    // Same object, now pointing below a missing folder. Starting the log and two errors all fail
    // to write, yet one notice is expected. It arrives although the event level is 0, and the lost
    // texts themselves are not copied.
    r.configura(1, 0, dir.filePath(QStringLiteral("no/existe/servicio.log")));
    r.InicializaLog();
    EXPECT_NO_THROW(r.LogError(QStringLiteral("se pierde")));
    EXPECT_NO_THROW(r.LogError(QStringLiteral("también")));
    ASSERT_EQ(entradas.size(), 1);
    EXPECT_TRUE(entradas.front().startsWith(QStringLiteral("No se puede escribir el fichero de registro"))) << entradas.front().toStdString();
}

TEST(DialogosServicio, BoxesGoToTheLogAndTakeTheirDefaultButton)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("servicio.log"));
    RegistroServicio r(QStringLiteral("PruebaServicio"));
    r.configura(1, 0, path);
    DialogosServicio d(r);
    // The icon picks the level of the line: error, question as INFO, warning. With no default
    // button given, Yes/No answers Yes but Retry/Cancel answers Cancel, so an unattended retry
    // cannot loop; mbDefButton2 moves the answer to the second button.
    EXPECT_EQ(d.messageBox(QStringLiteral("fallo"), mbOK | mbIconError), idOK);
    EXPECT_EQ(d.messageBox(QStringLiteral("¿seguir?"), mbYesNo | mbIconQuestion), idYes);
    EXPECT_EQ(d.messageBox(QStringLiteral("¿borrar?"), mbYesNo | mbDefButton2 | mbIconQuestion), idNo);
    EXPECT_EQ(d.messageBox(QStringLiteral("¿aceptar?"), mbOKCancel | mbDefButton2 | mbIconWarning), idCancel);
    EXPECT_EQ(d.messageBox(QStringLiteral("¿reintentar?"), mbRetryCancel | mbIconWarning), idCancel);
    // The check box counts as not ticked, so the service never hides a later notice by itself.
    EXPECT_FALSE(d.messageWithCheckBox(1, QStringLiteral("aviso"), QStringLiteral("detalle"), QStringLiteral("No volver a mostrar")));
    const QString texto = lineas(path).join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("ERROR: fallo")));
    EXPECT_TRUE(texto.contains(QStringLiteral("INFO: ¿borrar? [respuesta: No]")));
    EXPECT_TRUE(texto.contains(QStringLiteral("WARNING: ¿reintentar? [respuesta: Cancelar]")));
    EXPECT_TRUE(texto.contains(QStringLiteral("WARNING: aviso\n")));
}

TEST(DialogosServicio, DeferredNoticesOfLogicReachTheServiceLog)
{
    QTemporaryDir dir;
    const QString hive = dir.filePath(QStringLiteral("registry.json"));
    const QString path = dir.filePath(QStringLiteral("servicio.log"));
    // Set before the first TConfig is created and removed at the end, so that other tests in the
    // same process do not inherit a path in a deleted folder.
    qputenv("VELMORA_KEY_FILE", dir.filePath(QStringLiteral("secret.key")).toUtf8());
    {
        // The inner block destroys this object before the host starts on the same hive.
        TConfig c(QStringLiteral("PruebaServicio"), QString(), hive);
        c.EscribeConfigInteger(QStringLiteral("NivelRegistro"), 1);
        c.EscribeConfigInteger(QStringLiteral("NivelEventos"), 0);
        c.EscribeConfigString(QStringLiteral("LogFichero"), path);
    }
    AnfitrionServicio anfitrion({QStringLiteral("PruebaServicio"), QStringLiteral("prueba"), QStringLiteral("Prueba"), QString()});
    // The factory returns an empty pointer: the host starts with its log and dialogs but with no
    // cycle to run.
    anfitrion.arranca([](AnfitrionServicio&) { return std::unique_ptr<ICicloServicio>(); }, hive);
    MensajeAviso(QStringLiteral("aviso diferido de la lógica"), false);
    // The 2 makes the second button the default, so the answer is No and the function returns
    // false.
    EXPECT_FALSE(MensajePregunta(QStringLiteral("¿Eliminar?"), 2, true));
    anfitrion.detiene();
    // After detiene the call must still be harmless, but its text may no longer reach the log; the
    // last check looks for its absence.
    MensajeAviso(QStringLiteral("tras la parada"), false);
    qunsetenv("VELMORA_KEY_FILE");
    const QString texto = lineas(path).join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("WARNING: aviso diferido de la lógica"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("INFO: ¿Eliminar? [respuesta: No]"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("tras la parada")));
}
