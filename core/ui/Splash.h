#pragma once
// The borderless splash window that runs the start-up checks.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>

class TArranque;

class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; the default is the system's (tests give their own).
    using Reloj = std::function<qint64()>;
    explicit TFrmSplash(QWidget* parent = nullptr, Reloj reloj = {});

    void MuestraTarea(const QString& texto);
    // Waiting for the next tick, counted from the splash's creation (or from the last tick):
    // creating the forms never puts the tick off.
    void CreandoForms();
    void FinCreandoForms();

    QLabel* LblVersion;
    QLabel* LblTarea;
    QTimer Timer;

private:
    qint64 Ahora() const;
    void TimerTimer();
    Reloj reloj_;
    qint64 proximoTick_ = 0;
    bool esperando_ = false;
    bool creado_ = false;
};
