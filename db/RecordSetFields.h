#pragma once
// Field definitions of a record set and the rules on them: lookup by name without regard to
// case, label and required overrides, validate/change/text hooks registered by name, calculated
// fields, and the conversion of a value to its field's type. Private to db/.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

#include "db/RecordSet.h"

namespace db::detail {

struct FieldHooks {
    std::vector<RecordSet::ValidateHook> validate;
    std::vector<RecordSet::ChangeHook> change;
    RecordSet::GetTextHook getText;
    RecordSet::SetTextHook setText;
};

struct Calculation {
    int field = -1; // position once the definitions are read
    QStringList inputs;
    RecordSet::CalcFn fn;
};

class FieldRules {
public:
    // ---- what is kept across opens ----
    void add(FieldDef def);
    void addCalculated(FieldDef def, const QStringList& inputs, RecordSet::CalcFn fn);
    // Drops added and calculated fields, overrides and the current definitions; hooks by name stay.
    void clear();
    void setLabel(const QString& field, const QString& label);
    void setRequired(const QString& field, bool required);
    FieldHooks& hooksNamed(const QString& field);
    // Ties the hooks registered by name to the positions of the current definitions.
    void resolveHooks();

    // Definitions from the query's columns (none for memory tables), then the added fields; a
    // column of an added field's name takes its label and required flag.
    void readDefinitions(const Query* q);

    // ---- the current definitions ----
    int count() const { return static_cast<int>(defs_.size()); }
    int indexOf(const QString& name) const
    {
        // Names are kept upper case, as they are mostly asked for.
        if (const auto it = index_.constFind(name); it != index_.constEnd()) return *it;
        return index_.value(name.toUpper(), -1);
    }
    const FieldDef& def(int i) const { return defs_[static_cast<size_t>(i)]; }
    const std::vector<FieldDef>& defs() const { return defs_; }
    const std::vector<FieldDef>& added() const { return added_; }
    const FieldHooks* hooks(int field) const;
    const std::vector<Calculation>& calculations() const { return calcs_; }
    // The field each column of the query fills, in column order; -1 for a column left out (a
    // duplicate name, whose first column counts).
    const std::vector<int>& columns() const { return columns_; }

    // The value converted to the field's type; throws Refused naming the field's label.
    QVariant normalized(int field, const QVariant& v) const;
    // Display text of a value when the field has no text hook.
    QString plainText(int field, const QVariant& v) const;
    // Throws Refused naming the first required field left empty.
    void checkRequired(const QVector<QVariant>& values) const;

private:
    std::vector<FieldDef> defs_;
    std::vector<int> columns_;
    QHash<QString, int> index_;
    std::vector<FieldDef> added_;
    QHash<QString, QString> labels_;
    QHash<QString, bool> required_;
    std::vector<Calculation> calcs_;
    QHash<QString, FieldHooks> hooksByName_; // registered before or after open
    QHash<int, FieldHooks> hooks_;           // resolved to field positions
};

} // namespace db::detail
