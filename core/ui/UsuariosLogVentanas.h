#pragma once
// The administrator's read-only lists: the user access log and the disk and user quotas.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <memory>

#include "core/UsuariosLog.h"
#include "widgets/ListWindow.h"

namespace db {
class RecordSet;
}

// Two slices, used and available (empty: nothing drawn).
class TGraficoEspacio : public QWidget {
    Q_OBJECT
public:
    explicit TGraficoEspacio(QWidget* parent = nullptr);
    void EstableceValores(qint64 usado, qint64 disponible);
    qint64 Usado() const { return usado_; }
    qint64 Disponible() const { return disponible_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 usado_ = 0;
    qint64 disponible_ = 0;
};

// "Registro de accesos": the accesses of a date range (the last 31 days when it opens).
class TfrmUsuariosLogPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmUsuariosLogPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmUsuariosLogPrincipal() override;

    QCheckBox* filtrar;
    QDateEdit* desde;
    QDateEdit* hasta;

    // Re-reads the list with the dates when ticked, else every access.
    void AplicaFiltro();
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void exportList() override;

private:
    TContextoSesion& sesion_;
    std::unique_ptr<TDMUsuariosLog> dm_;
    std::unique_ptr<db::RecordSet> lista_;
};

// "Cuotas de disco": the disk of the document store, the logged-in user's quota and every user's.
class TFrmUsuariosEspacio : public widgets::ListWindow {
    Q_OBJECT
public:
    // `carpeta`: the document store root (the company's when empty).
    explicit TFrmUsuariosEspacio(TContextoSesion& sesion, const QString& carpeta = QString(), QWidget* parent = nullptr);
    ~TFrmUsuariosEspacio() override;

    static inline const QString kSinDato = QStringLiteral("---------");

    QWidget* panelDisco;
    QLabel* ruta;
    QLabel* total;
    QLabel* usado;
    QLabel* disponible;
    TGraficoEspacio* graficoDisco;
    QWidget* panelUsuario;
    QLabel* usuario;
    QLabel* cuota;
    QLabel* usadoUsuario;
    QLabel* disponibleUsuario;
    TGraficoEspacio* graficoUsuario;

    // Reads the disk figures and the user's quota again.
    void Actualiza();

protected:
    void exportList() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int mideUsados();
    TContextoSesion& sesion_;
    QString carpeta_;
    std::unique_ptr<TDMUsuariosLog> dm_;
    std::unique_ptr<db::RecordSet> lista_;
    QWidget* arriba_ = nullptr;
};
