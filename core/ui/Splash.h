#pragma once
// The borderless splash window that runs the start-up checks.
#include <QLabel>
#include <QTimer>
#include <QWidget>

class TArranque;

class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    void MuestraTarea(const QString& texto);
    void CreandoForms();
    void FinCreandoForms();

    QLabel* LblVersion;
    QLabel* LblTarea;
    QTimer Timer;

private:
    void TimerTimer();
    bool esperando_ = false;
    bool creado_ = false;
};
