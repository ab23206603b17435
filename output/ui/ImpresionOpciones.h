#pragma once
// The model picker: the user chooses one of the company's active models of some kinds.
#include <QDialog>
#include <QHash>
#include <QList>

#include "output/UtilidadesInformes.h"

#include <memory>

class QComboBox;
class QPushButton;
class TDMInformes;
namespace db { class Connection; }

class TfrmImpresionOpciones : public QDialog {
    Q_OBJECT
public:
    // Lists the models of the module's company.
    explicit TfrmImpresionOpciones(TDMInformes& modulo, QWidget* parent = nullptr);
    // With a models module of its own for that session and company.
    TfrmImpresionOpciones(db::Connection& connection, int empresa, QWidget* parent = nullptr);
    ~TfrmImpresionOpciones() override;

    int TipoInforme = 0;
    int CodigoModelo = -1;
    QString Ruta;
    // The company's default model numbers by kind (1, 12, 13, 14, 20), preselected when listed.
    QHash<int, int> Preseleccion;

    // Fills the list and shows the dialog modally.
    void Lanza(const QList<int>& tipos);
    // Fills the list and the preselection without showing (Lanza does both).
    void Prepara(const QList<int>& tipos);

    QComboBox* modelo;
    QPushButton *aceptar, *cancelar;

private:
    void construye();

    std::unique_ptr<TDMInformes> propio_;
    TDMInformes* dm_;
    QList<ModeloInforme> modelos_;   // the listed models, found by number
};

// The picker as the routines of report models use it.
class SelectorInformesQt : public ISelectorInformes {
public:
    QHash<int, int> Preseleccion;
    bool Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion) override;
};
