"""The knowledge-base search benchmark's yardstick: faiss IndexFlatIP (Debian's
python3-faiss) on the same vectors, one thread, the same query and limit.

Usage: faiss_flat_search.py VECTORS QUERY DIMENSION LIMIT SEARCHES
VECTORS and QUERY hold little-endian float32 values. Prints the median time of
one search in milliseconds, or "unavailable" when faiss cannot be imported.
"""
import statistics
import sys
import time

try:
    import faiss
    import numpy
except ImportError:
    print("unavailable")
    sys.exit(0)


def main() -> None:
    vectors_file, query_file, dimension, limit, searches = sys.argv[1:6]
    dimension, limit, searches = int(dimension), int(limit), int(searches)
    vectors = numpy.fromfile(vectors_file, dtype="<f4").reshape(-1, dimension)
    query = numpy.fromfile(query_file, dtype="<f4").reshape(1, dimension)
    faiss.omp_set_num_threads(1)
    index = faiss.IndexFlatIP(dimension)
    index.add(vectors)
    index.search(query, limit)  # warm-up
    times = []
    for _ in range(searches):
        start = time.perf_counter()
        index.search(query, limit)
        times.append((time.perf_counter() - start) * 1000.0)
    print(f"{statistics.median(times):.4f}")


main()
