// A consumer module that calls Rect's native table the way a peer native
// module of the package does, timed with Google Benchmark beside plain
// out-of-line functions doing the same tests.
//
//     import rect_table_bench
//     rect_table_bench.run(rect_a, rect_b, vector2, json_path, min_time_seconds)
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "plain.h"

namespace {

using TruthFn = int (*)(PyObject *, PyObject *) noexcept;

// Benchmark functions receive only the state, so run() leaves their arguments here. The object
// pointers are borrowed: the caller's argument tuple keeps them alive while run() lasts.
struct Inputs {
    PyObject *a;
    PyObject *b;
    PyObject *point;
    void **table;
};

Inputs inputs;

// Steps over the object header and the table pointer to the four floats behind them. With a
// 16-byte header and 8-byte pointers the record starts at byte 24. The result points into the
// object and owns nothing.
const BenchRectangle *record(PyObject *rect)
{
    return reinterpret_cast<const BenchRectangle *>(reinterpret_cast<const char *>(rect) +
                                                    sizeof(PyObject) + sizeof(void *));
}

void table_collide_rect_rect(benchmark::State &state)
{
    // Slot 10, as a peer reads it from the table for each call.
    for (auto _ : state) {
        void **table = inputs.table;
        // Makes the compiler treat the pointer as used and possibly changed, so the slot is loaded
        // again on each pass instead of once before the loop.
        benchmark::DoNotOptimize(table);
        // Slots count from 1 and the array from 0, so slot 10 is index 9.
        int truth = reinterpret_cast<TruthFn>(table[9])(inputs.a, inputs.b);
        benchmark::DoNotOptimize(truth);
    }
}

void plain_collide_rect_rect(benchmark::State &state)
{
    for (auto _ : state) {
        const BenchRectangle *a = record(inputs.a);
        const BenchRectangle *b = record(inputs.b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        int truth = plain_overlaps(a, b);
        benchmark::DoNotOptimize(truth);
    }
}

void table_collide_point_vector2(benchmark::State &state)
{
    for (auto _ : state) {
        void **table = inputs.table;
        benchmark::DoNotOptimize(table);
        // Index 4 is slot 5, which reads the attributes x and y of the point object.
        int truth = reinterpret_cast<TruthFn>(table[4])(inputs.a, inputs.point);
        benchmark::DoNotOptimize(truth);
    }
    // A 0 from this slot can mean a miss or a failure, so one check after the loop tells them
    // apart without adding to the timed work. Clearing the exception keeps it from leaking into
    // the next benchmark or out of run().
    if (PyErr_Occurred()) {
        state.SkipWithError("collide_point_vector2 raised");
        PyErr_Clear();
    }
}

void plain_collide_point(benchmark::State &state)
{
    // The point is fixed and already in floats, so no Python attribute is read here. Against a
    // rectangle at 0, 0 sized 8 by 8 it gives 1, since 0 <= 5 <= 8 on both axes.
    const float point[2] = {5.0f, 5.0f};
    for (auto _ : state) {
        const BenchRectangle *a = record(inputs.a);
        benchmark::DoNotOptimize(a);
        int truth = plain_contains(a, point);
        benchmark::DoNotOptimize(truth);
    }
}

class Quiet : public benchmark::BenchmarkReporter {
  public:
    // Returning true lets the run go ahead; false would stop it before the first benchmark.
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &) override {}
};

PyObject *run(PyObject *, PyObject *args)
{
    PyObject *a, *b, *point;
    const char *json_path;
    double min_time;
    if (!PyArg_ParseTuple(args, "OOOsd", &a, &b, &point, &json_path, &min_time)) {
        return nullptr;
    }
    // A type's __dict__ holds only its own entries, so a subclass of the publishing type that has
    // no table of its own ends in KeyError below.
    PyObject *dict = PyObject_GetAttrString(reinterpret_cast<PyObject *>(Py_TYPE(a)), "__dict__");
    if (dict == nullptr) {
        return nullptr;
    }
    PyObject *capsule = PyMapping_GetItemString(dict, "__pyx_vtable__");
    Py_DECREF(dict);
    if (capsule == nullptr) {
        return nullptr;
    }
    // The null name matches only an unnamed capsule; any other gives null with an exception set,
    // which is tested after the capsule is released.
    inputs = {a, b, point, static_cast<void **>(PyCapsule_GetPointer(capsule, nullptr))};
    Py_DECREF(capsule);
    if (inputs.table == nullptr) {
        return nullptr;
    }

    // Registrations outlive a call, so without this a second run() would time the earlier set
    // again as well.
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("table collide_rect_rect", table_collide_rect_rect);
    benchmark::RegisterBenchmark("plain collide_rect_rect", plain_collide_rect_rect);
    benchmark::RegisterBenchmark("table collide_point_vector2", table_collide_point_vector2);
    benchmark::RegisterBenchmark("plain collide_point", plain_collide_point);

    std::string out = std::string("--benchmark_out=") + json_path;
    // Six decimals are written: 0.5 becomes 0.500000.
    std::string time = "--benchmark_min_time=" + std::to_string(min_time);
    std::vector<std::string> storage = {"rect_table_bench",
                                        out,
                                        "--benchmark_out_format=json",
                                        time,
                                        "--benchmark_repetitions=5",
                                        "--benchmark_report_aggregates_only=true"};
    // Initialize wants mutable char pointers. These point into the strings of storage, which must
    // therefore not grow or go away while argv is in use.
    std::vector<char *> argv;
    for (auto &s : storage) {
        argv.push_back(s.data());
    }
    int argc = static_cast<int>(argv.size());
    benchmark::Initialize(&argc, argv.data());
    // The figures go to the JSON file, which bench_rect.py reads and
    // reports; nothing on the console.
    Quiet quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet);
    benchmark::Shutdown();
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"run",   run,     METH_VARARGS, nullptr},
    {nullptr, nullptr, 0,            nullptr}  // sentinel
};

// The size of -1 says that the module keeps its state in globals, here inputs, rather than per
// module object.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "rect_table_bench",
    nullptr,
    -1,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_rect_table_bench(void)
{
    PyObject *module = PyModule_Create(&module_def);
#ifdef Py_GIL_DISABLED
    // Like every module the package builds, it needs no GIL.
    if (module != nullptr && PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
#endif
    return module;
}
