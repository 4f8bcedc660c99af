/*
 * Builds one filled-in installer journal that tests can use as it is or alter in a single field.
 * It describes an update from version 1.0.0, build 10, to 1.1.0, build 11, and its digests repeat
 * a different character each, so mixed-up fields show in a comparison.
 */
#pragma once

#include <string>

#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::testing {

// A valid installer journal of transaction 0f8fad5b-d9cb-469f-a165-70867728950e on "/opt/apps/example".
inline trust::WindowsInnoTransactionJournal SampleInnoJournal() {
  trust::WindowsInnoTransactionJournal journal;
  journal.transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  journal.packageId = "com.example.app";
  journal.targetPath = "/opt/apps/example";
  // Derived from the same id as `transactionId`; a test that changes one has to change the other
  // to keep them matching.
  journal.installerLeaf = trust::InnoInstallerLeaf("0f8fad5b-d9cb-469f-a165-70867728950e");
  journal.installerSha256 = std::string(64, '1');
  journal.installerLength = 4096;
  journal.descriptorSha256 = std::string(64, '2');
  journal.provenanceSha256 = std::string(64, '3');
  journal.currentVersion = "1.0.0";
  journal.currentBuildNumber = 10;
  journal.currentExecutableSha256 = std::string(64, '4');
  journal.desiredVersion = "1.1.0";
  journal.desiredBuildNumber = 11;
  journal.expectation.silentArgs = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
  journal.expectation.inheritInstallDirectory = true;
  journal.expectation.relaunchAfterInstall = false;
  journal.expectation.installedExecutableRelativePath = "bin/example.exe";
  journal.expectation.installedExecutableSha256 = std::string(64, '5');
  journal.expectation.logFileName = "inno.log";
  journal.expectation.signerCertificateSha256 = {std::string(64, 'a'), std::string(64, 'b')};
  // The largest value of an unsigned 32-bit integer, so a conversion through a signed 32-bit type
  // would show.
  journal.ownerProcessId = 4294967295U;
  journal.ownerProcessStartIdentity = 77;
  return journal;
}

}  // namespace hoistwarden::testing
