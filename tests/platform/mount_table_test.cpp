// SPDX-License-Identifier: MIT
// Which file system a directory sits on, from the kernel's mount table.
#include "platform/mount_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/own_mount.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

// A mountinfo as a machine with a board on sshfs shows it: optional fields, a blank
// written as \040, the same file system mounted twice, one mount hiding another, a
// btrfs whose subvolume files carry devices of their own, and a line cut short.
constexpr const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 22 0:52 / /srv/bbs/node\\0402 rw,nosuid,nodev,relatime shared:30 - fuse.sshfs sysop@bbs:/srv/bbs rw,user_id=0\n"
    "36 22 8:1 /home/sysop/board /srv/board rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:60 / /mnt/files rw - nfs4 nas:/files rw\n"
    "41 40 0:61 / /mnt/files rw - tmpfs tmpfs rw\n"
    "50 22 0:70 / /data rw - btrfs /dev/sdb rw\n"
    "60 22 0:80 / /broken\n";

TEST(MountTableTest, TheMountOfAPathIsFoundByItsDeviceElseByItsPlace) {
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 6u) << "the line cut short is passed over";
  EXPECT_EQ(mounts[1].mount_point, "/srv/bbs/node 2");
  EXPECT_EQ(mounts[1].type, "fuse.sshfs");
  EXPECT_EQ(mounts[1].source, "sysop@bbs:/srv/bbs");
  EXPECT_EQ(mounts[1].device, makedev(0, 52));

  struct Case {
    const char* path;
    dev_t device;
    const char* mount_point;  // nullptr: none
  };
  for (const Case& c : {
           Case{"/srv/bbs/node 2/files/up", makedev(0, 52), "/srv/bbs/node 2"},
           Case{"/srv/board/up", makedev(8, 1), "/srv/board"},  // the bind mount, not /
           Case{"/home/sysop/x", makedev(8, 1), "/"},
           Case{"/mnt/files/up", makedev(0, 61), "/mnt/files"},    // the mount on top
           Case{"/data/subvolume/up", makedev(0, 99), "/data"},    // no mount of that device
           Case{"/srv/bbs/node 22", makedev(0, 52), "/srv/bbs/node 2"},  // by device: the last of it
           Case{"relative/path", makedev(9, 9), nullptr},
       }) {
    SCOPED_TRACE(c.path);
    const std::optional<MountEntry> found = MountHolding(mounts, c.device, c.path);
    if (c.mount_point == nullptr) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mount_point, c.mount_point);
  }
  EXPECT_EQ(MountHolding(mounts, makedev(0, 61), "/mnt/files/up")->type, "tmpfs");
}

TEST(MountTableTest, OnlySharesWhoseLocksStayOnOneMachineAreTold) {
  EXPECT_TRUE(LocksStayOnOneMachine("fuse.sshfs"));
  for (const char* type : {"nfs4", "nfs", "fuse.mfs", "fuse.glusterfs", "cifs", "ext4", "tmpfs", "fuse", "sshfs"}) {
    EXPECT_FALSE(LocksStayOnOneMachine(type)) << type;
  }
}

// The lookup on real directories: the file system the kernel names for this test's own
// directory, and a tmpfs mounted on a directory in a mount namespace of its own.
TEST(MountTableTest, ARealDirectoryIsFoundOnItsFileSystem) {
  testing::TempDir temp;
  temp.MakeDir("area");
  FileServices files;
  std::string expected;
  if (std::FILE* findmnt = popen(("findmnt -n -o FSTYPE --target " + temp.Path("area") + " 2>/dev/null").c_str(), "r")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, findmnt) != nullptr) expected = line;
    pclose(findmnt);
  }
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  const std::optional<MountEntry> own = MountOfDirectory(files, temp.Path("area"));
  ASSERT_TRUE(own);
  if (!expected.empty()) {
    EXPECT_EQ(own->type, expected);
  }
  EXPECT_FALSE(MountOfDirectory(files, temp.Path("gone")));

  std::string why;
  const std::optional<std::string> in_tmpfs = testing::InTmpfsMount(
      temp.Path("area"),
      [&] {
        const std::optional<MountEntry> mount = MountOfDirectory(files, temp.Path("area"));
        return mount ? mount->type + " at " + mount->mount_point : std::string("none");
      },
      why);
  if (!in_tmpfs) GTEST_SKIP() << why;
  EXPECT_EQ(*in_tmpfs, "tmpfs at " + temp.Path("area"));
}

}  // namespace
}  // namespace quaylot
