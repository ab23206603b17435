/*
 * Shows the start-up window and keeps it up until its timer has ticked and the forms exist. The
 * caller brackets form creation with CreandoForms and FinCreandoForms; the second pumps events
 * until TimerTimer clears esperando_. proximoTick_ mirrors the timer's deadline, so both must
 * change together.
 */
#include "core/ui/Splash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "platform/Version.h"

TFrmSplash::TFrmSplash(QWidget* parent, Reloj reloj)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), reloj_(std::move(reloj))
{
    // Same 3000 ms as the timer interval below; reloj_ is already set here, so an injected clock
    // counts from the start.
    proximoTick_ = Ahora() + 3000;
    setObjectName(QStringLiteral("FrmSplash"));
    setFixedSize(530, 335);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x5f));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Velmora"), this);
    QFont f = titulo->font();
    f.setPointSize(32);
    f.setBold(true);
    titulo->setFont(f);
    titulo->setAlignment(Qt::AlignCenter);
    auto* sub = new QLabel(QStringLiteral("Gestión de transporte por carretera y contenedores"), this);
    sub->setAlignment(Qt::AlignCenter);
    LblVersion = new QLabel(QStringLiteral("Versión ") + platform::programVersion(), this);
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblVersion->setAlignment(Qt::AlignRight);
    QFont bf = LblVersion->font();
    bf.setBold(true);
    LblVersion->setFont(bf);
    LblTarea = new QLabel(this);
    LblTarea->setObjectName(QStringLiteral("LblTarea"));
    LblTarea->setAlignment(Qt::AlignCenter);
    layout->addStretch(2);
    layout->addWidget(titulo);
    layout->addWidget(sub);
    layout->addStretch(3);
    layout->addWidget(LblTarea);
    layout->addWidget(LblVersion);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    Timer.setTimerType(Qt::PreciseTimer);
    Timer.setInterval(3000);
    connect(&Timer, &QTimer::timeout, this, &TFrmSplash::TimerTimer);
    Timer.start();
}

void TFrmSplash::MuestraTarea(const QString& texto)
{
    LblTarea->setText(texto);
    // Painted at once, since start-up work may keep the event loop from running.
    LblTarea->repaint();
}

qint64 TFrmSplash::Ahora() const
{
    if (reloj_) return reloj_();
    // A steady clock: changing the system time cannot stretch or cut the wait.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TFrmSplash::CreandoForms()
{
    // The timer runs from the splash's creation: only what is left of the current interval.
    Timer.start(static_cast<int>(std::clamp<qint64>(proximoTick_ - Ahora(), 0, 3000)));
    creado_ = false;
    esperando_ = true;
}

void TFrmSplash::FinCreandoForms()
{
    // Set before the wait, because the tick closes the window only if it finds this true. If the
    // tick has already come, the loop is skipped and a later one closes it.
    creado_ = true;
    // The timer ends the wait; bounded, should its tick never come (the event loops were told
    // to quit).
    const qint64 limite = proximoTick_ + 1000;
    while (esperando_ && Ahora() < limite)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

void TFrmSplash::TimerTimer()
{
    esperando_ = false;
    proximoTick_ = Ahora() + 500;
    // Also replaces the shortened interval CreandoForms may have set, even 0, by a steady 500 ms.
    Timer.start(500);
    if (creado_)
        close();
}
