#pragma once
// Failed assertions of the porting layer: written as an "ERROR" line "%s (%s:%d)" (message, source file
// name after its last '/', line) on the assertion channel "com.Ostrevane.assert"; execution goes on.

void ReportAssertion(const char *message, const char *sourcePath, int line);
