// Failures of the database layer, repeated until a handle left behind on each one would show:
// the process must not grow.
#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/db/Command.h"
#include "platform/db/Database.h"
#include "platform/db/Fb.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "support/BaseDePruebas.h"

using namespace platform::db;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizado = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizado = true;
#else
constexpr bool kSanitizado = false;
#endif
#else
constexpr bool kSanitizado = false;
#endif

// Under the sanitizers freed memory waits in quarantine, so the process grows whatever the code
// does: the failures still run (the sanitizers watch them), fewer and without the growth check.
int Veces(int n) {
    return kSanitizado ? n / 20 : n;
}

// Resident memory in kB. The client library takes its pools from the system directly, where
// malloc's statistics do not see them; what malloc holds free is given back first, so that the
// large texts of the blob runs do not count.
long ResidenteKb() {
    malloc_trim(0);
    std::ifstream f("/proc/self/statm");
    long total = 0, residente = 0;
    f >> total >> residente;
    return residente * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a run of repetitions of a step that may fail did: how many failed, and how many bytes the
// process grew per failure. After a warm-up that fills the caches and pools a first failure may
// fill, the repetitions run in three rounds and the round that grew least per failure counts: a
// handle kept on each failure grows every round alike, while the allocator and the client's pools
// grow now and then by a step that leaves the other rounds untouched.
struct Medida {
    int fallos = 0;
    double bytesPorFallo = 0;
};

template <class F>
Medida Medir(int veces, F paso) {
    for (int i = 0; i < veces / 10; ++i) paso();
    Medida m;
    m.bytesPorFallo = 1e18;
    for (int ronda = 0; ronda < 3; ++ronda) {
        const long antes = ResidenteKb();
        int fallos = 0;
        for (int i = 0; i < veces / 3; ++i) fallos += paso() ? 1 : 0;
        const double bytes = 1024.0 * static_cast<double>(ResidenteKb() - antes);
        m.fallos += fallos;
        if (fallos > 0) m.bytesPorFallo = std::min(m.bytesPorFallo, bytes / fallos);
    }
    return m;
}

// A leak costs at least the thing kept on each failure; growth far below that is only noise.
void ComprobarQueNoCrece(const char* nombre, const Medida& m, double bytesDeUnaFuga) {
    std::printf("%s: %d failures, resident memory %+.0f bytes per failure\n", nombre, m.fallos,
                m.bytesPorFallo);
    EXPECT_GT(m.fallos, 0) << nombre;
    if (!kSanitizado) {
        EXPECT_LT(m.bytesPorFallo, bytesDeUnaFuga / 8) << nombre;
    }
}

// The least a status object of the client, or a statement's metadata, takes.
constexpr double kHandle = 128;
// What a blob left open keeps, its handles and the engine's blob, measured at about 4.5 kB.
constexpr double kBlob = 4096;

// Cancels the call running on a connection from another thread, once each time it is armed: the
// engine then fails that call where it stands, as it does when the user cancels.
class Cancelador {
  public:
    explicit Cancelador(Firebird::IAttachment* att) : att_(att), hilo_([this] { Bucle(); }) {}
    ~Cancelador() {
        {
            std::lock_guard l(m_);
            fin_ = true;
        }
        cv_.notify_one();
        hilo_.join();
    }
    void Armar() {
        {
            std::lock_guard l(m_);
            armado_ = true;
        }
        cv_.notify_one();
    }
    // Waits until the thread no longer tries; a cancel that came too late may still be pending
    // on the connection and fail its next call.
    void Desarmar() {
        std::unique_lock l(m_);
        armado_ = false;
    }

  private:
    void Bucle() {
        Firebird::IStatus* status = platform::db::fb::Master()->getStatus();
        Firebird::CheckStatusWrapper st(status);
        std::unique_lock l(m_);
        while (!fin_) {
            cv_.wait(l, [this] { return fin_ || armado_; });
            if (fin_) break;
            // Nothing to cancel while the connection is idle: try again until a call runs.
            st.init();
            att_->cancelOperation(&st, fb_cancel_raise);
            if (!(st.getState() & Firebird::IStatus::STATE_ERRORS)) armado_ = false;
            l.unlock();
            std::this_thread::yield();
            l.lock();
        }
        status->dispose();
    }

    Firebird::IAttachment* att_;
    std::mutex m_;
    std::condition_variable cv_;
    bool armado_ = false, fin_ = false;
    std::thread hilo_;
};

class ErroresBaseDatos : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { base_ = new BaseDePruebas("db-errores"); }
    static void TearDownTestSuite() { delete base_; }
    void SetUp() override {
        db.DatabaseName = base_->Ruta();
        db.Params = {"user_name=SYSDBA", "password=x"};
        db.DefaultTransaction = &tr;
        db.Open();
        tr.StartTransaction();
    }
    // A cancel that came after the last check of its call waits on the connection and fails
    // the next call: a harmless one takes it.
    void RecogerCancelacion() {
        Sql q(&db, &tr);
        q.SetSql("SELECT 1 FROM RDB$DATABASE");
        try {
            q.ExecQuery();
        } catch (const Error&) {
        }
    }
    // Runs `paso` `veces` times, each with a cancel armed against it and followed by `despues`
    // once the cancel is disarmed. A run the cancel missed succeeds and does not count.
    template <class F>
    Medida CorrerCancelando(int veces, F paso, const std::function<void()>& despues = {}) {
        Medida m;
        {
            Cancelador cancelador(db.Attachment());
            m = Medir(veces, [&] {
                bool fallo = false;
                cancelador.Armar();
                try {
                    paso();
                } catch (const Error&) {
                    fallo = true;
                }
                cancelador.Desarmar();
                if (despues) despues();
                return fallo;
            });
        }
        RecogerCancelacion();
        return m;
    }
    static BaseDePruebas* base_;
    Database db;
    Transaction tr{&db};
};
BaseDePruebas* ErroresBaseDatos::base_ = nullptr;

TEST_F(ErroresBaseDatos, WrongParameterCountLeavesNothingBehind) {
    Command c;
    c.SetText("SELECT NOMBRE_EMP FROM EMPRESAS WHERE IDEMPRESA_EMP = ? AND NOMBRE_EMP = ?");
    c.Prepare(db, tr);
    const std::vector<Value> una{Value{int64_t{1}}};
    const int veces = Veces(200000);
    const Medida m = Medir(veces, [&] {
        try {
            c.ExecutePositional(tr, una);
        } catch (const Error&) {
            return true;
        }
        return false;
    });
    EXPECT_EQ(m.fallos, veces / 3 * 3);
    ComprobarQueNoCrece("wrong parameter count", m, kHandle);

    // Named parameters fewer than the statement's positions fail the same way.
    Sql q(&db, &tr);
    q.SetSql("SELECT NOMBRE_EMP FROM EMPRESAS WHERE IDEMPRESA_EMP = ? AND NOMBRE_EMP = :N");
    q.ParamByName("N").SetAsString("EMPRESA");
    EXPECT_THROW(q.ExecQuery(), Error);
}

TEST_F(ErroresBaseDatos, ExceptionOfAnotherTypeInsideACallLeavesNothingBehind) {
    const int veces = Veces(200000);
    const Medida m = Medir(veces, [&] {
        try {
            fb::Call([&](Firebird::ThrowStatusWrapper*) -> int {
                throw std::runtime_error("not from the client");
            });
        } catch (const std::runtime_error&) {
            return true;
        }
        return false;
    });
    EXPECT_EQ(m.fallos, veces / 3 * 3);
    ComprobarQueNoCrece("other exception inside a call", m, kHandle);
}

TEST_F(ErroresBaseDatos, RefusedConnectionParameterLeavesNothingBehind) {
    // The client refuses connection parameters over a megabyte while building them.
    Database otra;
    otra.DatabaseName = base_->Ruta();
    const std::string nombre(2 << 20, 'U');
    otra.Params = {"user_name=" + nombre, "password=x"};
    const int veces = Veces(20000);
    const Medida m = Medir(veces, [&] {
        try {
            otra.Open();
        } catch (const Error&) {
            return true;
        }
        return false;
    });
    EXPECT_EQ(m.fallos, veces / 3 * 3);
    EXPECT_FALSE(otra.Connected());
    // The builder left behind would hold the name.
    ComprobarQueNoCrece("refused connection parameter", m, static_cast<double>(nombre.size()));
}

// The transaction stays open across the runs: a blob left open keeps the engine's blob and its
// buffers until the transaction ends.
TEST_F(ErroresBaseDatos, CancelledBlobWriteLeavesNothingBehind) {
    const std::string blob(1 << 20, 'b');
    Sql q(&db, &tr);
    q.SetSql("SELECT 1 FROM RDB$DATABASE WHERE CAST(:B AS BLOB SUB_TYPE 0) IS NULL");
    q.ParamByName("B").SetAsString(blob);
    const int veces = Veces(1000);
    const Medida m = CorrerCancelando(veces, [&] { q.ExecQuery(); });
    ComprobarQueNoCrece("cancelled blob write", m, kBlob);

    // The connection still writes blobs whole.
    Sql upd(&db, &tr);
    upd.SetSql("UPDATE EMPRESAS SET LOGOTIPO_EMP = :B");
    upd.ParamByName("B").SetAsString(blob);
    upd.ExecQuery();
    Query leer(&db, &tr);
    leer.SetSql("SELECT LOGOTIPO_EMP FROM EMPRESAS");
    leer.Open();
    EXPECT_EQ(leer.FieldByName("LOGOTIPO_EMP").AsString(), blob);
    leer.Close();
    tr.Rollback();
}

TEST_F(ErroresBaseDatos, CancelledBlobReadLeavesNothingBehind) {
    const std::string blob(4 << 20, 'r');
    {
        Sql upd(&db, &tr);
        upd.SetSql("UPDATE EMPRESAS SET LOGOTIPO_EMP = :B");
        upd.ParamByName("B").SetAsString(blob);
        upd.ExecQuery();
        tr.CommitRetaining();
    }
    Sql q(&db, &tr);
    q.SetSql("SELECT LOGOTIPO_EMP FROM EMPRESAS");
    const int veces = Veces(1000);
    const Medida m = CorrerCancelando(
        veces,
        [&] {
            q.ExecQuery();
            q.Next();
        },
        // Drops the row read, if any, and takes a cancel that came late.
        [&] {
            try {
                q.ExecQuery();
            } catch (const Error&) {
            }
            q.Close();
        });
    ComprobarQueNoCrece("cancelled blob read", m, kBlob);

    q.ExecQuery();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(platform::data::ValueToString(q.FieldByName("LOGOTIPO_EMP")), blob);
}

}  // namespace
