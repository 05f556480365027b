// The mail-store data root the store benchmarks open: 50,000 messages in
// three accounts, built once per run by tools/gen_store_root.py in a
// temporary folder and removed at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& BenchStoreRoot() {
    static std::string root = [] {
        char tmpl[] = "/tmp/store-bench-XXXXXX";
        std::string dir = mkdtemp(tmpl) ? tmpl : "";
        std::string command =
            "python3 " ZORVA_SOURCE_DIR "/tools/gen_store_root.py " + dir + " 50000";
        if (dir.empty() || system(command.c_str()) != 0) {
            fprintf(stderr, "could not build the benchmark root\n");
            exit(1);
        }
        return dir;
    }();
    return root;
}

inline void RemoveBenchStoreRoot() {
    std::string command = "rm -rf '" + BenchStoreRoot() + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", BenchStoreRoot().c_str());
}
