#pragma once
// Turns a record set into an XML data packet and loads a packet back into a record set,
// defining its fields from the packet. The accounting library answers its queries with
// packets written by it; the main program loads them with it into memory record sets.
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"

class QIODevice;
class TXMLFile;

enum TXMLEncodingKind {
    ekNone,
    ekUTF_8,
    ekUTF_16,
    ekISO_10646_UCS_2,
    ekISO_10646_UCS_4,
    ekISO_8859_1,
    ekISO_8859_2,
    ekISO_8859_3,
    ekISO_8859_4,
    ekISO_8859_5,
    ekISO_8859_6,
    ekISO_8859_7,
    ekISO_8859_8,
    ekISO_8859_9,
    ekISO_8859_10,
    ekISO_8859_11,
    ekISO_8859_12,
    ekISO_8859_13,
    ekISO_8859_14,
    ekISO_8859_15,
    ekWindows_1250,
    ekISO_2022_JP,
    ekShift_JIS,
    ekEUC_JP,
    ekBig5,
};

enum TXMLDatasetOption : unsigned {
    doStandAlone = 1,
    doHasChanges = 2,
    doHasFieldDefs = 4,
    doHasIndexDefs = 8,
    doHasRecordData = 16,
};
using TXMLDatasetOptions = unsigned;

enum TStorageFormat { sfAsText, sfAsZip };
enum TStringFieldOption { sfAsString, sfAsCDATA };

// What a packet says of a field beyond what a record set keeps (name with its letter case,
// type name, display and constraint texts); written back when the same set is saved.
struct XMLFieldAttributes {
    QString name;
    QByteArray datatype;
    QByteArray fieldkind = "data";
    int fieldsize = 0;
    QString editmask;
    int displaywidth = -1; // -1: from the field's type
    bool visible = true;
    QByteArray alignment;
    QString importedconstraint, defaultexpression, customconstraint, constrainterrormessage;
    QString displayformat, editformat;
    QByteArray minvalue, maxvalue, precision;
    bool currency = false;
};

class TXMLDataset : public QObject {
    Q_OBJECT
public:
    explicit TXMLDataset(QObject* owner = nullptr);
    ~TXMLDataset() override;

    // The record set written or filled (not owned; forgotten when it is destroyed). Loading
    // replaces its fields with the packet's.
    db::RecordSet* DataSet() const { return dataSet_; }
    void SetDataSet(db::RecordSet* dataSet);
    // The connection a closed query set is opened on to be saved (not owned; it must outlive
    // the saves). A closed memory set opens with its own fields.
    db::Connection* Connection() const { return connection_; }
    void SetConnection(db::Connection* connection) { connection_ = connection; }

    TXMLEncodingKind Encoding() const { return encoding_; }
    void SetEncoding(TXMLEncodingKind e) { encoding_ = e; }
    bool IgnoreSemicolons() const { return ignoreSemicolons_; }
    void SetIgnoreSemicolons(bool on) { ignoreSemicolons_ = on; }
    unsigned RAMSaveDeltaKB() const { return ramSaveDeltaKB_; }
    void SetRAMSaveDeltaKB(unsigned kb) { ramSaveDeltaKB_ = kb; }
    TXMLDatasetOptions Options() const { return options_; }
    void SetOptions(TXMLDatasetOptions o) { options_ = o; }
    QString PacketName() const { return packetName_; }
    // Lower-cased and trimmed; refused (keeping the previous name) unless it is a letter
    // followed by letters, digits, "-" or "_" and ending in a letter or digit.
    void SetPacketName(const QString& name);
    TStorageFormat StorageFormat() const { return storageFormat_; }
    void SetStorageFormat(TStorageFormat f);
    TStringFieldOption StringFieldOption() const { return stringFieldOption_; }
    void SetStringFieldOption(TStringFieldOption o);
    QString XMLVersion() const { return xmlVersion_; }
    void SetXMLVersion(const QString& v) { xmlVersion_ = v; }
    QString UpdateByFieldNames() const { return updateByFieldNames_; }
    // Key fields separated by ";": loaded rows update the record holding the same keys.
    void SetUpdateByFieldNames(const QString& names);
    QStringList KeyFieldNames() const { return keyFields_; }
    bool TrimStrings() const { return trimStrings_; }
    void SetTrimStrings(bool on) { trimStrings_ = on; }
    bool FieldsByNumber() const { return fieldsByNumber_; }
    void SetFieldsByNumber(bool on) { fieldsByNumber_ = on; }
    bool CallProcessMessages() const { return callProcessMessages_; }
    void SetCallProcessMessages(bool on) { callProcessMessages_ = on; }
    // Largest packet accepted for loading, in bytes.
    qint64 MaxPacketBytes() const { return maxPacketBytes_; }
    void SetMaxPacketBytes(qint64 bytes) { maxPacketBytes_ = bytes; }

    void SaveToStream(QIODevice* stream);
    // Written to a temporary file and renamed over the target, so the old file stays
    // whole when writing fails.
    void SaveToFile(const QString& fileName);
    void LoadFromStream(QIODevice* stream);
    void LoadFromFile(const QString& fileName);
    // The text held by the store; setting it (trimmed, not blank) loads it.
    QString Text() const;
    void SetText(const QString& text);
    void Clear();

    // State of the last packet read or written.
    QString PacketVersion() const; // "2.100"
    QDateTime PacketMoment() const { return moment_; }
    int RecordCount() const { return recordCount_; }
    QString DatabaseName() const { return databaseName_; }
    QString TableName() const { return tableName_; }
    void SetTableName(const QString& name) { tableName_ = name; }
    bool IsTable() const { return isTable_; }
    void SetIsTable(bool on) { isTable_ = on; }
    // Attributes of a field of the bound set read from the last packet; null when none.
    const XMLFieldAttributes* FieldAttributes(const QString& field) const;

private:
    class Reader;
    class Writer;
    friend class Reader;
    friend class Writer;

    void UpdateVersion();
    void OpenForSave(db::RecordSet& rs);
    void Load();
    void Yield();

    QPointer<db::RecordSet> dataSet_;
    db::Connection* connection_ = nullptr;
    TXMLEncodingKind encoding_ = ekNone;
    bool ignoreSemicolons_ = true;
    unsigned ramSaveDeltaKB_ = 1024;
    TXMLDatasetOptions options_ = doStandAlone | doHasFieldDefs | doHasRecordData;
    QString packetName_ = QStringLiteral("datapacket");
    TStorageFormat storageFormat_ = sfAsText;
    TStringFieldOption stringFieldOption_ = sfAsString;
    QString xmlVersion_ = QStringLiteral("1.0");
    QString updateByFieldNames_;
    QStringList keyFields_;
    bool trimStrings_ = false;
    bool fieldsByNumber_ = false;
    bool callProcessMessages_ = true;
    qint64 maxPacketBytes_ = 64 * 1024 * 1024;

    int version_ = 2200; // thousandths
    QDateTime moment_;
    int recordCount_ = 0;
    QString databaseName_;
    QString tableName_;
    bool isTable_ = false;
    bool indexSupport_ = false;
    bool busy_ = false;
    QHash<QString, XMLFieldAttributes> attributes_; // by upper-case field name
    std::unique_ptr<TXMLFile> file_;
    QElapsedTimer clock_;
    qint64 lastYield_ = 0;
};
