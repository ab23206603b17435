#pragma once
// The model picker: the user chooses one of the company's active models of some kinds.
#include <QDialog>
#include <QHash>
#include <QList>

#include "output/UtilidadesInformes.h"

class QComboBox;
class QPushButton;
namespace db { class Connection; }

class TfrmImpresionOpciones : public QDialog {
    Q_OBJECT
public:
    TfrmImpresionOpciones(db::Connection& connection, int empresa, QWidget* parent = nullptr);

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
    db::Connection& connection_;
    int empresa_;
    QList<int> tipos_;
    QList<QString> rutas_;
};

// The picker as the routines of report models use it.
class SelectorInformesQt : public ISelectorInformes {
public:
    QHash<int, int> Preseleccion;
    bool Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion) override;
};
