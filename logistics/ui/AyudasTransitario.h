#pragma once
// Editors and helpers shared by the forwarding and customs windows' files.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/Registros.h"
#include "logistics/Transitario.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldTable.h"
#include "widgets/LookupBinding.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics::transitario {

inline const QString kTodos = QStringLiteral("Todos");

// An amount as the kit shows it: es_ES, every decimal it holds, two at least.
inline QString cifra(Currency c) { return widgets::FieldBinder::numberText(QVariant::fromValue(c), 2, Currency::kDecimals); }
inline QString cifra(const QVariant& v) { return widgets::FieldBinder::numberText(v, 2, Currency::kDecimals); }

// The captions of a window's fields as their labels, so that a refusal names the field as shown.
inline void etiquetas(db::RecordSet& r, const QList<QPair<QString, QString>>& campos)
{
    for (const auto& [campo, titulo] : campos) r.setLabel(campo, QString(titulo).remove(QLatin1Char(':')).trimmed());
}

// A VAT box over a rate field: ticked while the rate is not 0. Ticking stores the company's rate
// (a rate already stored stays while the box stays ticked), clearing stores 0; showing the
// record writes nothing.
inline void casillaIva(QCheckBox* c, db::RecordSet& r, const QString& campo, const TAjustesEmpresa& ajustes)
{
    const auto tiene = [&r, campo] { return registros::enFila(r) && !r.isNull(campo) && !r.asCurrency(campo).isZero(); };
    const auto muestra = [c, tiene] {
        const QSignalBlocker b(c);
        c->setChecked(tiene());
    };
    QObject::connect(&r, &db::RecordSet::currentChanged, c, muestra);
    QObject::connect(&r, &db::RecordSet::rowRefreshed, c, muestra);
    QObject::connect(&r, &db::RecordSet::reset, c, muestra);
    QObject::connect(&r, &db::RecordSet::fieldChanged, c, [&r, campo, muestra](int, int f) {
        if (r.fieldDef(f).name.compare(campo, Qt::CaseInsensitive) == 0) muestra();
    });
    QObject::connect(c, &QCheckBox::toggled, c, [&r, campo, tiene, &ajustes](bool marcada) {
        if (!registros::enFila(r) || marcada == tiene()) return;
        r.setValue(campo, QVariant::fromValue(TipoIvaCasilla(ajustes, marcada)));
    });
    muestra();
}

// A line edit named for the window's tests and layouts.
inline QLineEdit* linea(QWidget* padre, const QString& nombre, int longitud = 0)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(nombre);
    if (longitud > 0) e->setMaxLength(longitud);
    return e;
}

enum class Buscador { Clientes, Navieras, Intermediarios };

// The kit's lookup control over a company's rows of `tabla` (a fixed table name) by code,
// showing the name.
inline widgets::TVelEditComboButton* seleccion(QWidget* padre, const QString& nombre, TContextoSesion& sesion, const QString& tabla,
                                        int empresa, db::RecordSet& filas)
{
    filas.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM %1 WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE").arg(tabla));
    filas.setParam(QStringLiteral("EMPRESA"), empresa);
    filas.open(sesion.Conexion());
    auto* c = new widgets::TVelEditComboButton(padre);
    c->setObjectName(nombre);
    c->SetLookup(&filas, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    c->SetIncrementalSearch(true);
    return c;
}

// Reopens the rows of a lookup control after they changed, keeping the code in the box.
inline void recargaSeleccion(widgets::TVelEditComboButton* c, db::RecordSet& filas, TContextoSesion& sesion)
{
    filas.close();
    filas.open(sesion.Conexion());
    c->SetLookupSource(&filas);
    c->RefrescaCombo();
}

// The lookup control over customers, shipping lines or intermediaries; its button opens the
// kind's search and writes the code chosen.
inline widgets::TVelEditComboButton* busqueda(QWidget* padre, const QString& nombre, TContextoSesion& sesion, Buscador tipo,
                                       db::RecordSet& filas)
{
    const bool clientes = tipo == Buscador::Clientes;
    const QString tabla = clientes ? QStringLiteral("CLIENTES") : tipo == Buscador::Navieras ? QStringLiteral("NAVIERAS")
                                                                                           : QStringLiteral("INTERMEDIARIOS");
    auto* c = seleccion(padre, nombre, sesion, tabla, clientes ? sesion.EmpresaClientesEmpresa() : sesion.EmpresaCodigo(), filas);
    QObject::connect(c, &widgets::TVelEditComboButton::ButtonClick, c, [c, &sesion, tipo] {
        int codigo = -1;
        if (tipo == Buscador::Clientes) {
            masterdata::TDMClientes modulo(sesion);
            masterdata::TfrmClienteBusqueda d(modulo, c->window());
            if (d.exec() == QDialog::Accepted) codigo = d.Codigo;
        } else {
            masterdata::BusquedaDirectorioVentana d(tipo == Buscador::Navieras ? masterdata::Catalogo::Navieras
                                                                               : masterdata::Catalogo::Intermediarios,
                                                    sesion.Conexion(), sesion.EmpresaCodigo(), c->window());
            if (d.exec() == QDialog::Accepted) codigo = d.Codigo();
        }
        if (codigo > 0) c->SetValue(QString::number(codigo));
    });
    return c;
}

// The code in the box, 0 when none.
inline int codigoDe(const widgets::TVelEditComboButton* c)
{
    bool ok = false;
    const int codigo = c->Value().trimmed().toInt(&ok);
    return ok && codigo > 0 ? codigo : 0;
}
inline void ponCodigo(widgets::TVelEditComboButton* c, int codigo)
{
    c->SetValue(codigo > 0 ? QString::number(codigo) : QString());
}

inline QTableWidget* tabla(QWidget* padre, const QString& nombre, const QStringList& columnas)
{
    auto* t = new QTableWidget(0, columnas.size(), padre);
    t->setObjectName(nombre);
    t->setHorizontalHeaderLabels(columnas);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

inline void ponFila(QTableWidget* t, int fila, const QStringList& valores)
{
    for (int c = 0; c < valores.size(); ++c) t->setItem(fila, c, new QTableWidgetItem(valores[c]));
}

// Years of a table, the current one when missing, then "Todos"; the current year selected.
inline void cargaAnos(QComboBox* anos, TContextoSesion& sesion, const QString& tabla)
{
    anos->clear();
    db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM %1 ORDER BY ANO").arg(tabla));
    q.execute();
    while (q.next()) anos->addItem(q.field(0).asString());
    t.commit();
    const QString actual = QString::number(reloj::hoy().year());
    if (anos->findText(actual) < 0) anos->addItem(actual);
    anos->addItem(kTodos);
    anos->setCurrentIndex(anos->findText(actual));
}

inline QString textoError(const db::Error& e)
{
    return TextoErrorBaseDatos(e);
}

inline QHBoxLayout* botonesDialogo(QDialog* d, QPushButton** aceptar)
{
    auto* b = new QHBoxLayout;
    auto* a = new QPushButton(QStringLiteral("Aceptar"), d);
    auto* c = new QPushButton(QStringLiteral("Cancelar"), d);
    a->setObjectName(QStringLiteral("btnAceptar"));
    c->setObjectName(QStringLiteral("btnCancelar"));
    b->addStretch(1);
    b->addWidget(a);
    b->addWidget(c);
    QObject::connect(c, &QPushButton::clicked, d, &QDialog::reject);
    *aceptar = a;
    return b;
}

inline QList<int> filasElegidas(QTableWidget* t)
{
    QList<int> filas;
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) filas << i.row();
    std::sort(filas.begin(), filas.end());
    return filas;
}

} // namespace logistics::transitario
