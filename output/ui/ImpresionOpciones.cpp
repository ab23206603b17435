#include "output/ui/ImpresionOpciones.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Query.h"
#include "db/Transaction.h"

TfrmImpresionOpciones::TfrmImpresionOpciones(db::Connection& connection, int empresa, QWidget* parent)
    : QDialog(parent), connection_(connection), empresa_(empresa)
{
    setWindowTitle(QStringLiteral("Opciones de impresión"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    modelo = new QComboBox(this);
    modelo->setMinimumWidth(280);
    form->addRow(QStringLiteral("Modelo:"), modelo);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);
    connect(aceptar, &QPushButton::clicked, this, [this] {
        const int i = modelo->currentIndex();
        if (i >= 0) {
            CodigoModelo = modelo->currentData().toInt();
            TipoInforme = tipos_.value(i);
            Ruta = rutas_.value(i);
        }
        accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImpresionOpciones::Prepara(const QList<int>& tipos)
{
    modelo->clear();
    tipos_.clear();
    rutas_.clear();
    CodigoModelo = -1;
    // The kinds are numbers of the program; each is bound, never spliced into the text.
    QStringList marks;
    for (int i = 0; i < tipos.size(); ++i) marks << QStringLiteral(":T%1").arg(i);
    if (tipos.isEmpty()) return;
    db::Transaction t(connection_);
    db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE, TIPO, RUTA, PORDEFECTO FROM INFORMESIMPRESION WHERE EMPRESA = :E "
                                  "AND TIPO IN (%1) AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY NOMBRE").arg(marks.join(u',')));
    q.bind(QStringLiteral("E"), empresa_);
    for (int i = 0; i < tipos.size(); ++i) q.bind(QStringLiteral("T%1").arg(i), tipos[i]);
    q.execute();
    int porDefecto = -1;
    while (q.next()) {
        modelo->addItem(q.field(QStringLiteral("NOMBRE")).asString(), q.field(QStringLiteral("CODIGO")).asInt());
        tipos_ << q.field(QStringLiteral("TIPO")).asInt();
        rutas_ << q.field(QStringLiteral("RUTA")).asString();
        if (porDefecto < 0 && !q.field(QStringLiteral("PORDEFECTO")).isNull() && q.field(QStringLiteral("PORDEFECTO")).asInt() == 1)
            porDefecto = modelo->count() - 1;
    }
    modelo->setCurrentIndex(-1);
    const int primero = tipos.front();
    if (Preseleccion.contains(primero) && (primero == 1 || primero == 12 || primero == 13 || primero == 14 || primero == 20)) {
        // A preselected number not in the list (none, or deactivated) leaves no model shown.
        modelo->setCurrentIndex(modelo->findData(Preseleccion.value(primero)));
        return;
    }
    if (modelo->count() > 0) modelo->setCurrentIndex(porDefecto >= 0 ? porDefecto : 0);
}

void TfrmImpresionOpciones::Lanza(const QList<int>& tipos)
{
    Prepara(tipos);
    exec();
}

bool SelectorInformesQt::Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion)
{
    TfrmImpresionOpciones f(connection, empresa);
    f.Preseleccion = Preseleccion;
    f.Lanza(tipos);
    eleccion.CodigoModelo = f.CodigoModelo;
    eleccion.TipoInforme = f.TipoInforme;
    eleccion.Ruta = f.Ruta;
    return f.CodigoModelo >= 0;
}
