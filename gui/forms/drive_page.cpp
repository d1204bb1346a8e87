// The wizard's first page: the drive list, the tree of logical drives, physical disks and partitions,
// and the media details of the selection.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>

#include "forms/main_window.h"
#include "forms/volume_details.h"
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

QString driveCaption(const LogicalDrive& drive, platform::DeviceAccess access) {
    QString caption = QString(drive.removable ? "Removable Disk (%1:)" : "Local Disk (%1:)").arg(QChar(drive.letter));
    if (access == platform::DeviceAccess::NeedsRights) caption += " - needs rights";
    return caption;
}

std::vector<LogicalDrive> candidateDrives() {
    std::vector<LogicalDrive> drives;
    for (const platform::DeviceEntry& entry : platform::listDrives()) {
        if (entry.name.size() != 1) continue;
        drives.push_back({entry.name.front(), entry.path, entry.removable});
    }
    return drives;
}

// The disk number of "PhysicalDrive12": every digit counts.
std::optional<int> diskNumberOf(std::string_view caption) {
    constexpr std::string_view prefix = "PhysicalDrive";
    if (caption.substr(0, prefix.size()) != prefix || caption.size() == prefix.size()) return std::nullopt;
    int number = 0;
    for (const char c : caption.substr(prefix.size())) {
        if (c < '0' || c > '9' || number > 100000) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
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

QString hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

void TfrmMain::setMediaRows(int first, int last, bool visible) {
    for (int row = first; row <= last; ++row) {
        mediaCaption[static_cast<size_t>(row)]->setVisible(visible);
        mediaValue[static_cast<size_t>(row)]->setVisible(visible);
    }
}

void TfrmMain::clearMediaValues(int first, int last) {
    for (int row = first; row <= last; ++row) mediaValue[static_cast<size_t>(row)]->setText("-");
}

void TfrmMain::setLogicalCaptions() {
    const std::array<const lang::LangTable*, 10> tables{
        &tables_.g_Media, &tables_.g_VolumeName, &tables_.g_DriveType, &tables_.g_SerialNumber,
        &tables_.g_SectorsPerCluster, &tables_.g_BytesPerSector, &tables_.g_NumberOfFreeClusters,
        &tables_.g_TotalNumberOfClusters, &tables_.g_DiskFreeSpace, &tables_.g_TotalDiskSpace};
    for (size_t i = 0; i < tables.size(); ++i) mediaCaption[i + 1]->setText(qtext(*tables[i], true));
    setMediaRows(1, kLastRow, true);
}

void TfrmMain::EnumPhysicalDrives() {
    PhyDrives.clear();
    for (const platform::DeviceEntry& entry : platform::listDisks()) {
        const std::optional<int> number = diskNumberOf(entry.name);
        if (!number) continue;
        PhysicalDrives disk;
        disk.caption = entry.name;
        disk.number = *number;
        disk.MediaType = entry.removable ? 11 : 12;
        // The disk is opened read-only, as every probe of a medium is.
        platform::RawDevice device;
        const int rc = device.open(entry.path, platform::RawDevice::Access::Read);
        if (rc == 0) {
            const platform::Geometry geometry = device.geometry();
            disk.Cylinders = geometry.cylinders;
            disk.TracksPerCylinder = geometry.tracksPerCylinder;
            disk.SectorsPerTrack = geometry.sectorsPerTrack;
            disk.BytesPerSector = geometry.bytesPerSector != 0 ? geometry.bytesPerSector : 512;
            disk.TotalSector = geometry.totalBytes / disk.BytesPerSector;
        } else if (platform::probeDeviceAccess(entry.path) == platform::DeviceAccess::NeedsRights) {
            disk.needsRights = true;
        } else if (platform::probeDeviceAccess(entry.path) != platform::DeviceAccess::ViaUdisks) {
            continue;  // a disk that cannot be opened is left out
        }
        PhyDrives.push_back(std::move(disk));
    }
}

void TfrmMain::FillDriveList() {
    setMediaRows(1, kLastRow, false);
    LVDrives->clear();
    logicaldrives = candidateDrives();
    for (const LogicalDrive& drive : logicaldrives) {
        auto* item = new QTreeWidgetItem(LVDrives, {driveCaption(drive, platform::probeDeviceAccess(drive.path))});
        item->setData(0, kValueRole, static_cast<int>(drive.letter));
        item->setToolTip(0, QString::fromStdString(drive.path));
    }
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
        auto* node = new QTreeWidgetItem(logical, {driveCaption(drive, platform::probeDeviceAccess(drive.path))});
        node->setData(0, kKindRole, kLogicalDrive);
        node->setData(0, kValueRole, static_cast<int>(drive.letter));
    }
    auto* physical = new QTreeWidgetItem(LVPartition, {"Physical Drives"});
    physical->setData(0, kKindRole, kPhysicalRoot);
    for (const PhysicalDrives& disk : PhyDrives) {
        QString caption = QString::fromStdString(disk.caption);
        if (disk.needsRights) caption += " - needs rights";
        auto* node = new QTreeWidgetItem(physical, {caption});
        node->setData(0, kKindRole, kDiskNode);
        node->setData(0, kValueRole, disk.number);
    }
    LVPartition->expandAll();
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
        if (node == nullptr && level == 1) {
            // A disk listed with "needs rights" keeps its node.
            for (int i = 0; i < parent->childCount() && node == nullptr; ++i)
                if (parent->child(i)->text(0).startsWith(parts[level] + " ")) node = parent->child(i);
        }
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
    int error = 0;
    const std::optional<VolumeDetails> details = readVolumeDetails(drive.path, &error);
    mediaValue[1]->setText(drive.removable ? "Removable" : "Fixed");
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

// The readiness probe: the drive is opened read-only (never for writing) to see whether a medium answers. A
// device that needs rights the user's udisks2 can grant is read through it, so polkit asks once the user has
// chosen the drive, not while the list is filled.
void TfrmMain::probeDrive(const LogicalDrive& drive) {
    const platform::DeviceAccess access = platform::probeDeviceAccess(drive.path);
    if (access == platform::DeviceAccess::Direct || access == platform::DeviceAccess::ViaUdisks) {
        mediaValue[kRowStatus]->setText("Ready");
        btnNext->setEnabled(true);
        GetDriveInfo(drive);
        return;
    }
    mediaValue[kRowStatus]->setText(access == platform::DeviceAccess::NeedsRights ? "Needs rights" : "Not Ready");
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
    const std::array<QString, 7> captions{qtext(tables_.g_MediaName, true), "Media Type:", "Number of cylinders:",
                                          "Sectors per track:", qtext(tables_.g_BytesPerSector, true),
                                          "Total number of sectors", qtext(tables_.g_TotalDiskSpace, true)};
    const std::array<QString, 7> values{
        QString::fromStdString(disk.caption),
        disk.MediaType == 11 ? "Removable" : disk.MediaType == 12 ? "Fixed" : "-",
        QString::number(disk.Cylinders), QString::number(disk.SectorsPerTrack), QString::number(disk.BytesPerSector),
        QString::number(disk.TotalSector), QString::fromStdString(diskSizeText(disk.TotalSector, disk.BytesPerSector))};
    mediaValue[kRowStatus]->setText(disk.needsRights ? "Needs rights" : "Ready");
    for (size_t i = 0; i < captions.size(); ++i) {
        mediaCaption[i + 1]->setText(captions[i]);
        mediaValue[i + 1]->setText(values[i]);
    }
    setMediaRows(0, 7, true);
    setMediaRows(8, kLastRow, false);
}

void TfrmMain::showPartition(const PartitionEntry& entry) {
    const std::array<QString, 4> captions{qtext(tables_.g_MediaName, true), qtext(tables_.g_StartingSector, true),
                                          qtext(tables_.g_TotalSectors, true), qtext(tables_.g_TotalPartitionSpace, true)};
    const QString name = QString::fromStdString(entry.name).section('\\', -1);
    const std::array<QString, 4> values{name, QString::number(entry.firstSector), QString::number(entry.sectorCount),
                                        QString::fromStdString(diskSizeText(entry.sectorCount, 512))};
    mediaValue[kRowStatus]->setText("Ready");
    for (size_t i = 0; i < captions.size(); ++i) {
        mediaCaption[i + 1]->setText(captions[i]);
        mediaValue[i + 1]->setText(values[i]);
    }
    setMediaRows(0, 4, true);
    setMediaRows(5, kLastRow, false);
}

void TfrmMain::ItemChanging(QTreeWidgetItem* node) {
    if (node == nullptr) return;
    flagLogicalscan = 0;
    switch (node->data(0, kKindRole).toInt()) {
        case kPhysicalRoot:
            grpTabSequence->setEnabled(false);
            showPartition(PartitionEntry{});
            mediaValue[kRowStatus]->setText("Not Ready");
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
            return;
        }
        case kLogicalDrive: {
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
            grpTabSequence->setEnabled(true);
            setLogicalCaptions();
            clearMediaValues(0, kLastRow);
            btnNext->setEnabled(false);
            return;
    }
}

void TfrmMain::btnRefreshDriveClick() {
    btnRefreshDrive->setEnabled(false);
    setMediaRows(1, kLastRow, false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    EnumPhysicalDrives();
    logicaldrives = candidateDrives();
    FillLogicalDriveTree();
    // The table is asked for afresh; the entries of earlier calls are replaced, not kept in front.
    LPhyList.clear();
    engine_.getPartitions(hwnd());
    FillDriveList();
    if (NormalScanMode == 1) {
        LVDrives->setVisible(true);
        LVPartition->setVisible(false);
        LVDrives->headerItem()->setText(0, qtext(tables_.g_ReadyDriveForScanning, true));
    } else {
        LVPartition->setVisible(true);
        LVDrives->setVisible(false);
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
}

}  // namespace kv::gui
