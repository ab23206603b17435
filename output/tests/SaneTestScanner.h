#pragma once
// SANE's test backend for the scanning tests: one device, kDevice, whose pages are a gray grid of
// 60 x 80 mm at 75 dpi by default, with a flatbed and an automatic document feeder.
//
// libsane reads SANE_CONFIG_DIR once, at the process's first sane_init, and keeps that folder
// across sane_exit: every later session reads dll.conf and each backend's .conf from it again,
// whatever the variable says by then. So a test binary has one configuration folder for its
// whole run, made and named during static initialisation (before main, so before any test can
// start SANE) and removed when the process ends. Tests pick the device through the program's
// own settings and never set SANE_CONFIG_DIR themselves.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace sanetest {

inline const QString kDevice = QStringLiteral("test:0");

inline const QByteArray kSettings = "number_of_devices 1\nmode Gray\ndepth 8\nresolution 75.0\n"
                                   "test-picture \"Grid\"\nbr_x 60.0\nbr_y 80.0\n";

class Configuration {
public:
    Configuration()
    {
        ready_ = dir_.isValid() && write("dll.conf", "test\n") && write("test.conf", kSettings);
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.path()));
    }
    // The test backend's settings ("test.conf"), read again by every later SANE session.
    bool settings(const QByteArray& text) { return write("test.conf", text); }
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    bool ready() const { return ready_ && qgetenv("SANE_CONFIG_DIR") == QFile::encodeName(dir_.path()); }
    QString folder() const { return dir_.path(); }

private:
    bool write(const char* name, const QByteArray& text)
    {
        QFile f(dir_.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    QTemporaryDir dir_;
    bool ready_ = false;
};

inline Configuration configuration;

// While it lives, the test backend's settings carry `lines` too (e.g. "read-status-code
// SANE_STATUS_JAMMED": every read of a page answers that status); then they are as before.
class ExtraSettings {
public:
    explicit ExtraSettings(const QByteArray& lines) { ok_ = configuration.settings(kSettings + lines); }
    ~ExtraSettings() { configuration.settings(kSettings); }
    ExtraSettings(const ExtraSettings&) = delete;
    ExtraSettings& operator=(const ExtraSettings&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Whether the shared configuration is in place and still the one named; a test that scans
// asserts it first.
inline bool ready()
{
    return configuration.ready();
}

} // namespace sanetest
