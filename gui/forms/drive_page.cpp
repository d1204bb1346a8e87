// The wizard's first page: the drive list, the tree of logical drives, physical disks and partitions,
// and the media details of the selection.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

#include "forms/form_helpers.h"
#include "forms/main_window.h"
#include "platform/devices.h"
#include "platform/rawio.h"
#include "platform/udisks.h"

namespace kv::gui {
namespace {

// What a node of the partition tree stands for (Qt::UserRole), and its number (Qt::UserRole + 1): the
// drive letter, the disk number or the index of the partition entry.
enum NodeKind : int { kLogicalRoot = 1, kLogicalDrive, kPhysicalRoot, kDiskNode, kPartitionNode };
constexpr int kKindRole = Qt::UserRole;
constexpr int kValueRole = Qt::UserRole + 1;

constexpr int kRowStatus = 0;
constexpr int kLastRow = 10;

QString qt(const std::u16string& text) { return QString::fromStdU16String(text); }

// The second column: the device and, when reading it needs rights, the note that says so.
QString deviceColumn(const DriveNaming& naming) {
    return naming.rights.empty() ? qt(naming.device) : qt(naming.device + u"  (" + naming.rights + u")");
}

// A row of the drive list or the tree: the caption, the device beside it, the whole story as its hint.
void setRowTexts(QTreeWidgetItem* item, const DriveNaming& naming) {
    item->setText(0, qt(naming.caption));
    item->setText(1, deviceColumn(naming));
    const QString hint = plainToolTip(naming.hint());
    item->setToolTip(0, hint);
    item->setToolTip(1, hint);
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0).compare(text, Qt::CaseInsensitive) == 0) return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* topNamed(QTreeWidget* tree, const QString& text) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).compare(text, Qt::CaseInsensitive) == 0) return tree->topLevelItem(i);
    return nullptr;
}

// A disk that could not be opened is left out of the lists, unless it only needs rights.
bool listed(const DriveReading& disk) {
    return disk.disk || disk.access == platform::DeviceAccess::NeedsRights || disk.access == platform::DeviceAccess::ViaUdisks;
}

QString hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

DriveWords TfrmMain::driveWords() const {
    return {text(tables_.g_LocalDisk, true), text(tables_.g_RemovableDisk, true),
            text(tables_.g_Needsrightsthedesktopwillask, true), text(tables_.g_Needsrightsnoudisks2toask, true),
            text(tables_.g_Readingneedsrightsthedesktopwillask, true),
            text(tables_.g_Readingneedsrightsandnoudisks2serviceanswers, true)};
}

DriveNaming TfrmMain::namingOf(const platform::DeviceEntry& entry) const {
    // Until its reading arrives a drive shows what needs no read: its kind, letter, device and size.
    const DriveReading* reading = driveReader_->known(entry.path);
    const std::string label = reading != nullptr && reading->details ? reading->details->label : std::string();
    const platform::DeviceAccess access = reading != nullptr ? reading->access : platform::DeviceAccess::Direct;
    return nameDrive(entry.name.front(), entry, label, access, driveWords());
}

std::vector<LogicalDrive> TfrmMain::candidateDrives() {
    std::vector<LogicalDrive> drives;
    for (platform::DeviceEntry& entry : platform::listDrives()) {
        if (entry.name.size() != 1) continue;
        driveReader_->request(entry.path, false);
        DriveNaming naming = namingOf(entry);
        drives.push_back({entry.name.front(), std::move(entry), std::move(naming)});
    }
    return drives;
}

// A drive's reading has arrived: every list that shows the drive takes its name, and the media details
// take its values when they show it.
void TfrmMain::driveReadArrived(const std::string& path) {
    for (LogicalDrive& drive : logicaldrives) {
        if (drive.entry.path != path) continue;
        drive.naming = namingOf(drive.entry);
        for (QTreeWidget* view : {LVDrives, LVPartition}) {
            for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it) {
                const bool logical = view == LVDrives || (*it)->data(0, kKindRole).toInt() == kLogicalDrive;
                if (logical && (*it)->data(0, kValueRole).toInt() == drive.letter) setRowTexts(*it, drive.naming);
            }
        }
        if (drive.letter == shownDrive_ && pgRecovery->currentWidget() == tabSelectDrive) probeDrive(drive);
    }
    LVDrives->resizeColumnToContents(0);
    LVPartition->resizeColumnToContents(0);
    for (LogicalDrive& drive : cleanDrives_) {
        if (drive.entry.path != path) continue;
        drive.naming = namingOf(drive.entry);
        const int index = cmbCleanDrive->findData(QString(QChar(drive.letter)));
        if (index < 0) continue;
        cmbCleanDrive->setItemText(index, QString::fromStdU16String(drive.naming.line()));
        cmbCleanDrive->setItemData(index, plainToolTip(drive.naming.hint()), Qt::ToolTipRole);
    }
}

void TfrmMain::showDevice(const DriveNaming* naming) {
    lblDeviceCaption->setText(qtext(tables_.g_Device, true));
    lblDeviceCaption->setVisible(naming != nullptr);
    lblDevice->setVisible(naming != nullptr);
    if (naming == nullptr) return;
    lblDevice->setText(naming->rightsSentence.empty() ? qt(naming->device) : qt(naming->device + u"\n" + naming->rightsSentence));
}

void TfrmMain::setMediaRows(int first, int last, bool visible) {
    if (!visible && first <= 1 && last >= 1) showDevice(nullptr);
    for (int row = first; row <= last; ++row) {
        mediaCaption[static_cast<size_t>(row)]->setVisible(visible);
        mediaValue[static_cast<size_t>(row)]->setVisible(visible);
    }
}

void TfrmMain::clearMediaValues(int first, int last) {
    if (first == kRowStatus) showDevice(nullptr);  // the whole display starts again
    for (int row = first; row <= last; ++row) mediaValue[static_cast<size_t>(row)]->setText("-");
}

void TfrmMain::setLogicalCaptions() {
    const std::array<const lang::LangTable*, 10> tables{
        &tables_.g_MediaType, &tables_.g_VolumeName, &tables_.g_DriveType, &tables_.g_SerialNumber,
        &tables_.g_SectorsPerCluster, &tables_.g_BytesPerSector, &tables_.g_NumberOfFreeClusters,
        &tables_.g_TotalNumberOfClusters, &tables_.g_DiskFreeSpace, &tables_.g_TotalDiskSpace};
    for (size_t i = 0; i < tables.size(); ++i) mediaCaption[i + 1]->setText(qtext(*tables[i], true));
    setMediaRows(1, kLastRow, true);
}

// The disks are listed at once by what needs no read; each is opened and its partition table read by the
// disk reader, and its row fills in as its reading arrives (diskReadArrived).
void TfrmMain::EnumPhysicalDrives() {
    PhyDrives.clear();
    for (const platform::DeviceEntry& entry : platform::listDisks()) {
        const std::optional<int> number = diskNumberOf(entry.name);
        if (!number) continue;
        diskReader_->request(entry.name, false);
        const DriveReading* reading = diskReader_->known(entry.name);
        if (reading != nullptr && !listed(*reading)) continue;
        PhysicalDrives disk;
        disk.caption = entry.name;
        disk.number = *number;
        disk.entry = entry;
        disk.MediaType = entry.removable ? 11 : 12;
        applyDiskReading(disk);
        PhyDrives.push_back(std::move(disk));
    }
}

void TfrmMain::applyDiskReading(PhysicalDrives& disk) const {
    const DriveReading* reading = diskReader_->known(disk.caption);
    // Until its reading arrives the disk is named as one that opens; the disk is read, never asked for.
    const platform::DeviceAccess access = reading != nullptr ? reading->access : platform::DeviceAccess::Direct;
    disk.needsRights = access == platform::DeviceAccess::NeedsRights;
    if (reading != nullptr && reading->disk) {
        const platform::Geometry& geometry = reading->disk->geometry;
        disk.Cylinders = geometry.cylinders;
        disk.TracksPerCylinder = geometry.tracksPerCylinder;
        disk.SectorsPerTrack = geometry.sectorsPerTrack;
        disk.BytesPerSector = geometry.bytesPerSector != 0 ? geometry.bytesPerSector : 512;
        disk.TotalSector = geometry.totalBytes / disk.BytesPerSector;
        disk.layoutRead = true;
    }
    disk.naming = nameDisk(disk.entry, access, driveWords());
}

void TfrmMain::addDiskPartitions(const std::string& name) {
    const DriveReading* reading = diskReader_->known(name);
    if (reading == nullptr || !reading->disk) return;
    WMCaptureMessage14(reading->disk->partitions);
}

void TfrmMain::diskReadArrived(const std::string& name) {
    const auto disk = std::find_if(PhyDrives.begin(), PhyDrives.end(), [&](const PhysicalDrives& d) { return d.caption == name; });
    if (disk == PhyDrives.end()) return;  // no longer listed
    QTreeWidgetItem* physical = topNamed(LVPartition, "Physical Drives");
    QTreeWidgetItem* node = physical != nullptr ? childNamed(physical, QString::fromStdString(name)) : nullptr;
    const DriveReading* reading = diskReader_->known(name);
    if (!listed(*reading)) {
        PhyDrives.erase(disk);
        delete node;
        return;
    }
    applyDiskReading(*disk);
    if (node != nullptr) setRowTexts(node, disk->naming);
    addDiskPartitions(name);
    // The details of the disk or one of its partitions, when shown, take its values.
    QTreeWidgetItem* current = LVPartition->currentItem();
    for (QTreeWidgetItem* item = current; item != nullptr; item = item->parent()) {
        if (item == node) {
            ItemChanging(current);
            break;
        }
    }
}

// The list shows at once what needs no read; each drive is read afresh (a card may have been changed since)
// and takes its label and rights as its reading arrives.
void TfrmMain::FillDriveList() {
    setMediaRows(1, kLastRow, false);
    LVDrives->clear();
    shownDrive_ = 0;
    driveReader_->forget();
    logicaldrives = candidateDrives();
    LVDrives->headerItem()->setText(1, qtext(tables_.g_Deviceorimage, true));
    for (const LogicalDrive& drive : logicaldrives) {
        auto* item = new QTreeWidgetItem(LVDrives);
        setRowTexts(item, drive.naming);
        item->setData(0, kValueRole, static_cast<int>(drive.letter));
    }
    LVDrives->resizeColumnToContents(0);
    if (LVDrives->topLevelItemCount() > 0) LVDrives->setCurrentItem(LVDrives->topLevelItem(0));
    else LVDrives->clearSelection();
    for (int row : {2, 3, 4}) mediaCaption[static_cast<size_t>(row)]->setVisible(true);
}

void TfrmMain::FillLogicalDriveTree() {
    const QSignalBlocker block(LVPartition);
    LVPartition->clear();
    auto* logical = new QTreeWidgetItem(LVPartition, {"Logical Drives"});
    logical->setData(0, kKindRole, kLogicalRoot);
    for (const LogicalDrive& drive : logicaldrives) {
        auto* node = new QTreeWidgetItem(logical);
        setRowTexts(node, drive.naming);
        node->setData(0, kKindRole, kLogicalDrive);
        node->setData(0, kValueRole, static_cast<int>(drive.letter));
    }
    auto* physical = new QTreeWidgetItem(LVPartition, {"Physical Drives"});
    physical->setData(0, kKindRole, kPhysicalRoot);
    for (const PhysicalDrives& disk : PhyDrives) {
        auto* node = new QTreeWidgetItem(physical);
        setRowTexts(node, disk.naming);
        node->setData(0, kKindRole, kDiskNode);
        node->setData(0, kValueRole, disk.number);
    }
    for (const PhysicalDrives& disk : PhyDrives) addDiskPartitions(disk.caption);
    LVPartition->expandAll();
    LVPartition->resizeColumnToContents(0);
}

// One engine partition name ("Physical Drives:\PhysicalDrive0\2-Partition(Extended)\1-Partition(FAT32)")
// into the tree: each level found by its text or added below its parent.
void TfrmMain::addPartitionNode(size_t index) {
    const QStringList parts = QString::fromStdString(LPhyList[index].name).split('\\', Qt::SkipEmptyParts);
    if (parts.size() < 2) return;
    QString rootText = parts.front();
    if (rootText.endsWith(':')) rootText.chop(1);
    QTreeWidgetItem* parent = topNamed(LVPartition, rootText);
    if (parent == nullptr) {
        parent = new QTreeWidgetItem(LVPartition, {rootText});
        parent->setData(0, kKindRole, kPhysicalRoot);
    }
    for (qsizetype level = 1; level < parts.size(); ++level) {
        QTreeWidgetItem* node = childNamed(parent, parts[level]);
        if (node == nullptr) {
            node = new QTreeWidgetItem(parent, {parts[level]});
            if (level == 1) {
                node->setData(0, kKindRole, kDiskNode);
                node->setData(0, kValueRole, diskNumberOf(parts[level].toStdString()).value_or(-1));
            }
        }
        if (level == parts.size() - 1 && level > 1) {
            node->setData(0, kKindRole, kPartitionNode);
            node->setData(0, kValueRole, static_cast<int>(index));
        }
        parent = node;
    }
}

bool TfrmMain::GetDriveInfo(const LogicalDrive& drive) {
    const DriveReading* reading = driveReader_->known(drive.entry.path);
    const std::optional<volume::VolumeDetails> details = reading != nullptr ? reading->details : std::nullopt;
    if (!details || details->fsType == 0) {
        // No file system that we know: the type is 0, never the previous drive's.
        iFatNo = 0;
        clearMediaValues(2, kLastRow);
        return true;
    }
    iFatNo = details->fsType;
    mediaValue[2]->setText(details->label.empty() ? "-" : QString::fromStdString(details->label));
    mediaValue[3]->setText(QString::fromStdString(details->fsName));
    mediaValue[4]->setText(hex8(details->serial));
    m_dwTotalNoSec = details->totalClusters * details->sectorsPerCluster;
    mediaValue[5]->setText(QString::number(details->sectorsPerCluster));
    mediaValue[6]->setText(QString::number(details->bytesPerSector));
    mediaValue[7]->setText(details->freeClusters ? QString::fromStdString(groupedNumber(*details->freeClusters)) : "-");
    mediaValue[8]->setText(QString::fromStdString(groupedNumber(details->totalClusters)));
    const uint64_t clusterBytes = details->sectorsPerCluster * details->bytesPerSector;
    mediaValue[9]->setText(details->freeClusters ? QString::fromStdString(megabyteText(*details->freeClusters * clusterBytes)) : "-");
    mediaValue[10]->setText(QString::fromStdString(megabyteText(details->totalClusters * clusterBytes)));
    return true;
}

// The readiness probe: the drive is opened read-only (never for writing) to see whether a medium answers,
// and its volume read, by the drive reader on a thread of its own. Until its reading arrives the details
// show "-" and Next waits, since a scan needs them; the window goes on answering. A device that needs rights
// the user's udisks2 can grant is read through it, so polkit asks once the user has chosen the drive, not
// while the list is filled.
void TfrmMain::probeDrive(const LogicalDrive& drive) {
    shownDrive_ = drive.letter;
    showDevice(&drive.naming);
    mediaValue[1]->setText(qtext(drive.entry.removable ? tables_.g_Removable : tables_.g_Fixed, true));
    driveReader_->request(drive.entry.path, true);
    const DriveReading* reading = driveReader_->known(drive.entry.path);
    const bool opens = reading != nullptr && (reading->access == platform::DeviceAccess::Direct ||
                                              reading->access == platform::DeviceAccess::ViaUdisks);
    if (reading == nullptr || (opens && !reading->detailsRead)) {
        mediaValue[kRowStatus]->setText(opens ? qtext(tables_.g_Ready, true) : QStringLiteral("-"));
        btnNext->setEnabled(false);
        clearMediaValues(2, kLastRow);
        return;
    }
    if (opens) {
        mediaValue[kRowStatus]->setText(qtext(tables_.g_Ready, true));
        btnNext->setEnabled(true);
        GetDriveInfo(drive);
        return;
    }
    mediaValue[kRowStatus]->setText(reading->access == platform::DeviceAccess::NeedsRights ? qtext(tables_.g_NeedsRights, true) : qtext(tables_.g_NotReady, true));
    btnNext->setEnabled(false);
    clearMediaValues(2, kLastRow);
}

void TfrmMain::LVDrivesSelectItem() {
    const QList<QTreeWidgetItem*> selected = LVDrives->selectedItems();
    if (selected.isEmpty()) return;
    const char letter = static_cast<char>(selected.front()->data(0, kValueRole).toInt());
    const auto drive = std::find_if(logicaldrives.begin(), logicaldrives.end(), [&](const LogicalDrive& d) { return d.letter == letter; });
    if (drive == logicaldrives.end()) return;
    setLogicalCaptions();
    clearMediaValues(0, kLastRow);
    btnNext->setEnabled(false);
    CurrentSelectedDrive = std::string(1, letter) + ":\\";
    DriveName = std::string(1, letter);
    probeDrive(*drive);
}

void TfrmMain::showWholeDisk(const PhysicalDrives& disk) {
    shownDrive_ = 0;
    const std::array<QString, 7> captions{qtext(tables_.g_MediaName, true), qtext(tables_.g_MediaType, true), "Number of cylinders:",
                                          "Sectors per track:", qtext(tables_.g_BytesPerSector, true),
                                          "Total number of sectors", qtext(tables_.g_TotalDiskSpace, true)};
    // Until the disk's reading arrives its geometry shows "-", as a drive's details do.
    const auto number = [&](uint64_t value) { return disk.layoutRead ? QString::number(value) : QStringLiteral("-"); };
    const std::array<QString, 7> values{
        QString::fromStdString(disk.caption),
        disk.MediaType == 11 ? qtext(tables_.g_Removable, true) : disk.MediaType == 12 ? qtext(tables_.g_Fixed, true) : "-",
        number(disk.Cylinders), number(disk.SectorsPerTrack), number(disk.BytesPerSector), number(disk.TotalSector),
        disk.layoutRead ? QString::fromStdString(diskSizeText(disk.TotalSector, disk.BytesPerSector)) : QStringLiteral("-")};
    mediaValue[kRowStatus]->setText(disk.needsRights ? qtext(tables_.g_NeedsRights, true)
                                    : disk.layoutRead || diskReader_->known(disk.caption) != nullptr ? qtext(tables_.g_Ready, true)
                                                                                                      : QStringLiteral("-"));
    for (size_t i = 0; i < captions.size(); ++i) {
        mediaCaption[i + 1]->setText(captions[i]);
        mediaValue[i + 1]->setText(values[i]);
    }
    setMediaRows(0, 7, true);
    setMediaRows(8, kLastRow, false);
    showDevice(&disk.naming);
}

void TfrmMain::showPartition(const PartitionEntry& entry) {
    shownDrive_ = 0;
    const std::array<QString, 4> captions{qtext(tables_.g_MediaName, true), qtext(tables_.g_StartingSector, true),
                                          qtext(tables_.g_TotalSectors, true), qtext(tables_.g_TotalPartitionSpace, true)};
    const QString name = QString::fromStdString(entry.name).section('\\', -1);
    const std::array<QString, 4> values{name, QString::number(entry.firstSector), QString::number(entry.sectorCount),
                                        QString::fromStdString(diskSizeText(entry.sectorCount, 512))};
    mediaValue[kRowStatus]->setText(qtext(tables_.g_Ready, true));
    for (size_t i = 0; i < captions.size(); ++i) {
        mediaCaption[i + 1]->setText(captions[i]);
        mediaValue[i + 1]->setText(values[i]);
    }
    setMediaRows(0, 4, true);
    setMediaRows(5, kLastRow, false);
    showDevice(nullptr);
}

void TfrmMain::ItemChanging(QTreeWidgetItem* node) {
    if (node == nullptr) return;
    flagLogicalscan = 0;
    switch (node->data(0, kKindRole).toInt()) {
        case kPhysicalRoot:
            grpTabSequence->setEnabled(false);
            showPartition(PartitionEntry{});
            mediaValue[kRowStatus]->setText(qtext(tables_.g_NotReady, true));
            clearMediaValues(1, 4);
            btnNext->setEnabled(false);
            return;
        case kDiskNode: {
            grpTabSequence->setEnabled(false);
            const int number = node->data(0, kValueRole).toInt();
            const auto disk = std::find_if(PhyDrives.begin(), PhyDrives.end(), [&](const PhysicalDrives& d) { return d.number == number; });
            if (disk == PhyDrives.end()) {
                btnNext->setEnabled(false);
                return;
            }
            btnNext->setEnabled(!disk->needsRights && disk->TotalSector > 0);
            selectedpartition = disk->caption;
            selStartSec = 0;
            selTotSec = disk->TotalSector;
            selectedDiskNo = disk->number;
            flagLogicalscan = 1;
            showWholeDisk(*disk);
            return;
        }
        case kPartitionNode: {
            grpTabSequence->setEnabled(false);
            const auto index = static_cast<size_t>(node->data(0, kValueRole).toInt());
            if (index >= LPhyList.size()) return;
            QTreeWidgetItem* diskNode = node;
            while (diskNode->parent() != nullptr && diskNode->parent()->parent() != nullptr) diskNode = diskNode->parent();
            const PartitionEntry& entry = LPhyList[index];
            const bool needsRights = std::any_of(PhyDrives.begin(), PhyDrives.end(), [&](const PhysicalDrives& d) {
                return d.number == diskNode->data(0, kValueRole).toInt() && d.needsRights;
            });
            btnNext->setEnabled(!needsRights);
            flagLogicalscan = 1;
            selectedDiskNo = diskNode->data(0, kValueRole).toInt();
            selectedpartition = node->text(0).toStdString();
            selStartSec = entry.firstSector;
            selTotSec = entry.sectorCount;
            showPartition(entry);
            // The partition lies on the disk's device.
            const auto disk = std::find_if(PhyDrives.begin(), PhyDrives.end(), [&](const PhysicalDrives& d) {
                return d.number == selectedDiskNo;
            });
            if (disk != PhyDrives.end()) showDevice(&disk->naming);
            return;
        }
        case kLogicalDrive: {
            shownDrive_ = 0;
            grpTabSequence->setEnabled(true);
            setLogicalCaptions();
            clearMediaValues(0, kLastRow);
            btnNext->setEnabled(false);
            const char letter = static_cast<char>(node->data(0, kValueRole).toInt());
            const auto drive = std::find_if(logicaldrives.begin(), logicaldrives.end(), [&](const LogicalDrive& d) { return d.letter == letter; });
            if (drive == logicaldrives.end()) return;
            CurrentSelectedDrive = std::string(1, letter) + ":\\";
            DriveName = std::string(1, letter);
            probeDrive(*drive);
            return;
        }
        default:  // the logical root
            shownDrive_ = 0;
            grpTabSequence->setEnabled(true);
            setLogicalCaptions();
            clearMediaValues(0, kLastRow);
            btnNext->setEnabled(false);
            return;
    }
}

// Every drive and disk is read afresh (a card may have been changed); the lists show at once what needs no
// read and fill in as the readings arrive. A read still running stays its drive's or disk's read.
void TfrmMain::btnRefreshDriveClick() {
    btnRefreshDrive->setEnabled(false);
    setMediaRows(1, kLastRow, false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    diskReader_->forget(true);
    EnumPhysicalDrives();
    driveReader_->forget(true);
    logicaldrives = candidateDrives();
    // The partition entries are listed afresh; those of earlier lists are replaced, not kept in front.
    LPhyList.clear();
    FillLogicalDriveTree();
    FillDriveList();
    if (NormalScanMode == 1) {
        LVDrives->setVisible(true);
        LVPartition->setVisible(false);
        LVDrives->headerItem()->setText(0, qtext(tables_.g_ReadyDriveForScanning, true));
        LVDrives->headerItem()->setText(1, qtext(tables_.g_Deviceorimage, true));
    } else {
        LVPartition->setVisible(true);
        LVDrives->setVisible(false);
        shownDrive_ = 0;
        setLogicalCaptions();
        clearMediaValues(0, kLastRow);
        btnNext->setEnabled(false);
    }
    QApplication::restoreOverrideCursor();
    btnRefreshDrive->setEnabled(true);
}

void TfrmMain::WMCaptureMessage14(const std::vector<PartitionEntry>& entries) {
    for (const PartitionEntry& entry : entries) {
        LPhyList.push_back(entry);
        addPartitionNode(LPhyList.size() - 1);
    }
    LVPartition->expandAll();
    LVPartition->resizeColumnToContents(0);
}

}  // namespace kv::gui
